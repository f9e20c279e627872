#!/usr/bin/env python3
"""Runs the documentation's examples, so that the docs cannot drift from the code.

examples: every fenced block of README.md and docs/*.md that is a whole
program must be marked by the line right above its fence:

    <!-- run: qzp [exit=N] [name=value ...] -->   a QZP program run by tarvek
    <!-- run: qzp FILE [exit=N] -->               the same, saved as FILE
    <!-- run: c -->                               a C program over the library
    <!-- run: cpp -->                             a C++ program over the headers
    <!-- run: python [FILE] -->                   a Python 2.7 script

and is then compiled and run; when a fenced block marked <!-- output --> comes
after it (before the next marked program), its text must be what the program
prints (the tarvek banner and the solver's carriage-return progress lines left
out). A block that looks like a whole program but carries no mark fails. A
program saved as FILE is run by the commands the page gives for it, as the
page writes them: every code span or line of a sh block near the program
(after the program before it, before the next) that names FILE among other
words runs in a shell, in a folder holding FILE where build/release is the
build under test; a program whose page gives no such command fails.

members: every table that follows a line <!-- members: SAMPLE --> in
docs/qzp.md lists members of the QZP value SAMPLE (a module name, or an
expression); each must exist, and a module's table must list all of its
globals.

links: every relative link names a page that exists and, after a "#", one
of its headings; the advanced parameters docs/cli.md names exist.

claims: what the pages say of the code holds for it. A sentence of a page
(or of a public header's comments) that says an unknown advanced-parameter
name is ignored fails when qz_set_advanced_param refuses one (a small C
probe asks it), and one that says it is refused fails when it is ignored;
a statement that something is not built fails when it names a step of the
LP/MIP solver that the code runs (BUILT); the operator table of
docs/api.md (after <!-- operators -->) gives the codes of qzapi.h, all of
them; each method that its class table (after <!-- methods -->) lists is
declared in that class's header.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

RUN = re.compile(r"^<!-- run: (qzp|c|cpp|python)((?: [^ ]+)*) -->$")
# The file a mark saves its program as.
PROGRAM_FILE = re.compile(r"^[\w.-]+\.(qzp|py|c|cpp)$")
CODE_SPAN = re.compile(r"`([^`]+)`")
OUTPUT = "<!-- output -->"
MEMBERS = re.compile(r"^<!-- members: (.+) -->$")
FENCE = re.compile(r"^```\s*([A-Za-z0-9+]*)\s*$")

# What makes a block a whole program, by its language.
WHOLE = {
    "qzp": re.compile(r"^function \w+\s*\(", re.M),
    "c": re.compile(r"\bint main\s*\("),
    "cpp": re.compile(r"\bint main\s*\("),
    "python": re.compile(r"^import tarvek", re.M),
}
LANGUAGES = {"qzp": "qzp", "": "qzp", "c": "c", "cpp": "cpp", "c++": "cpp", "python": "python", "py": "python"}

MODULES = ["qz", "io", "math", "string", "map", "random", "datetime", "cmdline", "dis", "charset"]


class Block:
    def __init__(self, path, line, end, language, text, mark):
        self.path, self.line, self.end, self.language, self.text, self.mark = path, line, end, language, text, mark
        self.expected = None
        # The commands the page gives for a program saved as a file.
        self.commands = []

    def where(self):
        return "%s:%d" % (self.path, self.line)


def blocks_of(path):
    """The fenced blocks of a Markdown file, each with the line above it."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").split("\n")
    found = []
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start = i
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        above = lines[start - 1].strip() if start > 0 else ""
        found.append(Block(path, start + 1, j + 1, m.group(1).lower(), "\n".join(lines[start + 1:j]) + "\n",
                           above))
        i = j + 1
    return found


def page_commands(path, first, last):
    """The commands of lines first..last (1-based) of a page: its code spans
    outside fenced blocks (a span may wrap across lines) and the lines of its
    sh blocks (comments left out)."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").split("\n")
    commands, fence, prose = [], None, []

    def spans():
        for span in CODE_SPAN.findall("\n".join(prose)):
            commands.append(" ".join(span.split()))
        prose.clear()

    for n, line in enumerate(lines, 1):
        if fence is None and FENCE.match(line):
            spans()
            fence = FENCE.match(line).group(1).lower()
            continue
        if fence is not None and line.startswith("```"):
            fence = None
            continue
        if n < first or n > last:
            continue
        if fence is None:
            prose.append(line)
        elif fence in ("sh", "bash", "shell"):
            command = re.sub(r"\s+#.*$", "", line).strip()
            if command and not command.startswith("#"):
                commands.append(command)
    spans()
    return commands


class Runner:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="tarvek_docs_"))
        # The installed form of the headers: <tarvek/qzapi.h>.
        include = self.work / "include"
        include.mkdir()
        os.symlink(os.path.join(args.source, "tarvek", "include", "api"), include / "tarvek")
        self.include = str(include)
        self.env = dict(os.environ)
        self.banner = self.program_banner()

    def fail(self, block, message):
        self.failures.append("%s: %s" % (block.where(), message))

    def program_banner(self):
        # Without a file the program prints its banner, then the usage line.
        out = subprocess.run([self.args.program], capture_output=True, text=True, env=self.env).stdout
        return out[: out.index("Usage: ")]

    @staticmethod
    def normalised(text):
        text = text.replace("\r\n", "\n")
        return "".join(line for line in text.splitlines(True) if "\r" not in line)

    def run(self, block, command, cwd, expected_exit=0, stdin=None):
        try:
            done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, env=self.env, timeout=300,
                                  input=stdin)
        except subprocess.TimeoutExpired:
            self.fail(block, "timed out: %s" % " ".join(command))
            return None
        if done.returncode != expected_exit:
            self.fail(block, "exit code %d, expected %d\n%s%s" % (done.returncode, expected_exit, done.stdout,
                                                                  done.stderr))
            return None
        return done

    def compile_and_run(self, block, folder, source, compiler, standard):
        (folder / source).write_text(block.text, encoding="utf-8")
        binary = str(folder / "example")
        command = [compiler, "-std=" + standard, "-Wall", "-Wextra", "-Werror", "-I" + self.include, source, "-o",
                   binary, "-L" + self.args.libdir, "-ltarvek", "-Wl,-rpath," + self.args.libdir]
        command[1:1] = self.args.sanitize.split()
        built = subprocess.run(command, cwd=folder, capture_output=True, text=True)
        if built.returncode != 0:
            self.fail(block, "does not compile:\n" + built.stdout + built.stderr)
            return None
        return self.run(block, [binary], folder)

    def python_env(self):
        """The environment of a Python run: a sanitized library needs its runtimes loaded into the interpreter."""
        env = dict(self.env)
        for item in self.args.python_env:
            name, _, value = item.partition("=")
            env[name] = value
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        return env

    def example(self, block, index):
        m = RUN.match(block.mark)
        options = m.group(2).split()
        folder = self.work / ("example%d" % index)
        folder.mkdir()
        kind = m.group(1)
        expected_exit = 0
        arguments, file_name = [], None
        for o in options:
            if o.startswith("exit="):
                expected_exit = int(o[5:])
            elif PROGRAM_FILE.match(o):
                file_name = o
            else:
                arguments.append(o)
        if file_name is not None:
            if arguments:
                self.fail(block, "a program saved as %s takes its arguments from the page's command" % file_name)
                return
            self.page_example(block, folder, file_name, kind, expected_exit)
            return
        if kind == "qzp":
            (folder / "example.qzp").write_text(block.text, encoding="utf-8")
            done = self.run(block, [self.args.program, "example.qzp"] + arguments, folder, expected_exit)
            if done is None:
                return
            out = self.without_banner(block, self.normalised(done.stdout))
            if out is None:
                return
            if expected_exit == 0 and done.stderr:
                self.fail(block, "wrote on standard error:\n" + done.stderr)
        elif kind in ("c", "cpp"):
            done = self.compile_and_run(block, folder, "main." + kind, self.args.cc if kind == "c" else self.args.cxx,
                                        "c99" if kind == "c" else "c++17")
            if done is None:
                return
            out = self.normalised(done.stdout)
        else:
            if not self.args.python2:
                print("skipped (no Python 2.7): " + block.where())
                return
            (folder / "example.py").write_text(block.text, encoding="utf-8")
            env = self.python_env()
            env["PYTHONPATH"] = self.args.pythonpath
            saved, self.env = self.env, env
            done = self.run(block, [self.args.python2, "example.py"], folder)
            self.env = saved
            if done is None:
                return
            out = self.normalised(done.stdout)
        if block.expected is not None and out != block.expected:
            self.fail(block, "printed:\n%s\nexpected:\n%s" % (out, block.expected))

    def without_banner(self, block, out):
        if not out.startswith(self.banner):
            self.fail(block, "no banner in:\n" + out)
            return None
        return out[len(self.banner):]

    def page_example(self, block, folder, file_name, kind, expected_exit):
        """Runs the commands the page gives for a program saved as file_name."""
        (folder / file_name).write_text(block.text, encoding="utf-8")
        # The commands name the build as ./run.sh makes it; here it is the build under test.
        (folder / "build").mkdir()
        os.symlink(self.args.build, folder / "build" / "release")
        if not block.commands:
            self.fail(block, "the page gives no command that runs %s" % file_name)
            return
        if kind == "python" and not self.args.python2:
            print("skipped (no Python 2.7): " + block.where())
            return
        env = self.python_env() if kind == "python" else dict(self.env)
        env.pop("PYTHONPATH", None)
        for command in block.commands:
            saved, self.env = self.env, env
            done = self.run(block, ["sh", "-c", command], folder, expected_exit)
            self.env = saved
            if done is None:
                self.failures[-1] += "(the command: %s)" % command
                continue
            out = self.normalised(done.stdout)
            if kind == "qzp":
                out = self.without_banner(block, out)
                if out is None:
                    continue
            if expected_exit == 0 and done.stderr:
                self.fail(block, "%s wrote on standard error:\n%s" % (command, done.stderr))
            if block.expected is not None and out != block.expected:
                self.fail(block, "%s printed:\n%s\nexpected:\n%s" % (command, out, block.expected))

    def examples(self, files):
        count = 0
        for path in files:
            current = None
            marked = []
            for block in blocks_of(path):
                language = LANGUAGES.get(block.language)
                if RUN.match(block.mark):
                    current = block
                    count += 1
                    self.pending.append(block)
                    marked.append(block)
                elif block.mark == OUTPUT:
                    if current is None or current.expected is not None:
                        self.fail(block, "an output block without a program above it")
                    else:
                        current.expected = block.text
                elif language and WHOLE[language].search(block.text):
                    self.fail(block, "a whole program without a <!-- run: ... --> mark")
            # A program's commands lie after the program before it and before the next one.
            for i, block in enumerate(marked):
                names = [o for o in RUN.match(block.mark).group(2).split() if PROGRAM_FILE.match(o)]
                if not names:
                    continue
                first = marked[i - 1].end + 1 if i > 0 else 1
                last = marked[i + 1].line - 2 if i + 1 < len(marked) else 10 ** 9
                for command in page_commands(path, first, last):
                    words = command.split()
                    if len(words) > 1 and names[0] in words:
                        block.commands.append(command)
        for i, block in enumerate(self.pending):
            self.example(block, i)
        return count

    def members(self, path):
        """Checks the member tables of docs/qzp.md through one QZP program."""
        lines = pathlib.Path(path).read_text(encoding="utf-8").split("\n")
        tables = []  # (line, sample, [names])
        i = 0
        while i < len(lines):
            m = MEMBERS.match(lines[i].strip())
            if not m:
                i += 1
                continue
            sample, line = m.group(1), i + 1
            names = []
            i += 1
            while i < len(lines) and not lines[i].startswith("|"):
                i += 1
            while i < len(lines) and lines[i].startswith("|"):
                cell = lines[i].split("|")[1]
                for code in re.findall(r"`([^`]+)`", cell):
                    name = re.split(r"[(\[ ]", code)[0].split(".")[-1]
                    if re.match(r"^[A-Za-z_]\w*$", name) and name not in names:
                        names.append(name)
                i += 1
            tables.append((line, sample, names))
        probes = []
        for line, sample, names in tables:
            for name in names:
                label = ("%s:%d %s.%s" % (path, line, sample, name)).replace('"', "'")
                probes.append('    probe("%s", () => { local v = (%s).%s; });' % (label, sample, name))
        program = MEMBER_PROGRAM.replace("@MODULES@", " ".join("use %s;" % m for m in MODULES))
        program = program.replace("@PROBES@", "\n".join(probes))
        folder = self.work / "members"
        folder.mkdir()
        (folder / "members.qzp").write_text(program, encoding="utf-8")
        done = subprocess.run([self.args.program, "members.qzp", "qzVerbosity=0", "qzIterationLimit=100",
                               "qzNbThreads=1"], cwd=folder, capture_output=True, text=True, env=self.env)
        out = self.normalised(done.stdout)[len(self.banner):]
        if done.returncode != 0 or out != "members checked\n":
            self.failures.append("%s: member tables:\n%s%s" % (path, out, done.stderr))
        # A module's table lists every global the module has.
        globals_of = self.module_globals(folder)
        for line, sample, names in tables:
            if sample not in MODULES:
                continue
            for name in globals_of.get(sample, []):
                if name not in names:
                    self.failures.append("%s:%d: %s.%s is not documented" % (path, line, sample, name))
        return sum(len(t[2]) for t in tables)

    def module_globals(self, folder):
        """The globals of each built-in module, as the module "dis" lists them."""
        program = " ".join("use %s;" % m for m in MODULES) + "\nfunction input() {\n" + "".join(
            "    dis.disassemble(%s);\n" % m for m in MODULES) + "}\n"
        (folder / "globals.qzp").write_text(program, encoding="utf-8")
        done = subprocess.run([self.args.program, "globals.qzp", "qzVerbosity=0"], cwd=folder, capture_output=True,
                              text=True, env=self.env)
        found, current = {}, None
        for line in done.stdout.splitlines():
            m = re.match(r"^Module '(\w+)':$", line)
            if m:
                current = found.setdefault(m.group(1), [])
                continue
            m = re.match(r"^ +#\d+ : (\w+), type : ", line)
            if m and current is not None:
                current.append(m.group(1))
        return found


# Reads each documented member in output(), once the solve has made the
# solution, statistics and phases; a member that does not exist fails with one
# of the two messages below, any other error means it exists.
MEMBER_PROGRAM = """@MODULES@

function caught() {
    try {
        throw "x";
    } catch (e) {
        return e;
    }
}

function probe(label, f) {
    try {
        f();
    } catch (e) {
        local text = "" + e.value;
        if (text.startsWith("Cannot find a member") || text.startsWith("Cannot find the global variable")) {
            println("missing: ", label);
        }
    }
}

function model() {
    x <- int(0, 3);
    tour <- list(3);
    minimize x;
}

function output() {
@PROBES@
    println("members checked");
}
"""


LINK = re.compile(r"\]\(([^)\s]+)\)")


def slug(heading):
    """The anchor a heading gets on the pages' host: lower case, punctuation out, blanks to dashes."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def check_links(files, failures):
    """Every relative link names a page that exists, and a heading of it."""
    anchors = {}
    for path in files:
        text = re.sub(r"^```.*?^```", "", pathlib.Path(path).read_text(encoding="utf-8"), flags=re.M | re.S)
        anchors[os.path.realpath(path)] = {slug(h) for h in re.findall(r"^#+ (.*)$", text, re.M)}
    count = 0
    for path in files:
        fenced = False
        for n, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").split("\n"), 1):
            if line.startswith("```"):
                fenced = not fenced
            if fenced:
                continue
            for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                if re.match(r"^[a-z]+:", target):
                    continue
                count += 1
                page, _, anchor = target.partition("#")
                resolved = os.path.realpath(os.path.join(os.path.dirname(path), page)) if page else \
                    os.path.realpath(path)
                if not os.path.exists(resolved):
                    failures.append("%s:%d: the link %s names no file" % (path, n, target))
                elif anchor and anchor not in anchors.get(resolved, set()):
                    failures.append("%s:%d: the link %s names no heading" % (path, n, target))
    return count


def check_advanced_parameters(source, failures):
    """The advanced parameters docs/cli.md names exist in the solver's table."""
    table = pathlib.Path(source, "tarvek", "src", "kernel", "AdvancedParam.cpp").read_text(encoding="utf-8")
    known = set(re.findall(r'\w+\("\w+", "(\w+)"', table))
    path = os.path.join(source, "docs", "cli.md")
    text = pathlib.Path(path).read_text(encoding="utf-8")
    start = text.index("<!-- advanced parameters -->")
    end = text.index("\n#", start)
    names = set(re.findall(r"`([a-z][A-Za-z0-9]*)`", text[start:end]))
    for name in sorted(names - known):
        failures.append("%s: the advanced parameter %s does not exist" % (path, name))
    return len(names)


# Steps of the LP/MIP solver that the code runs, which no page may list as not
# built: what a page calls the step, and the call through which the code runs
# it (the file and the call). A call that goes away fails the check too, so
# that the table follows the code.
BUILT = [
    (r"knapsack[- ]row tightening|tighten\w* (the )?knapsack rows", "mipsolver/src/presolve/InternPresolveLoop.cpp",
     "TightenKnapsackRows("),
    (r"fixings? from (the )?covers", "mipsolver/src/presolve/InternPresolveTighten.cpp", "FixFromCovers("),
    (r"presolve's own store|store of cliques", "mipsolver/src/presolve/InternPresolveLoop.cpp", "findLogics("),
    (r"root pump|pump step", "mipsolver/src/tree/TreeWorkerHeuristics.cpp", "RunRootPump("),
    (r"\bSINS\b", "mipsolver/src/tree/TreeWorkerHeuristics.cpp", "RunSins("),
]
NOT_BUILT = re.compile(r"not (yet )?built|not implemented|not written yet", re.I)


def units(path):
    """The paragraphs and list items of a page outside fenced blocks, as
    (first line, text, is a list item)."""
    found, current, fenced = [], None, False
    for n, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").split("\n"), 1):
        if line.startswith("```"):
            fenced = not fenced
            current = None
            continue
        if fenced or not line.strip() or line.startswith("#") or line.startswith("|"):
            current = None
            continue
        item = re.match(r"^\s*[-*] ", line) is not None
        if item or current is None:
            current = [n, line.strip(), item]
            found.append(current)
        else:
            current[1] += " " + line.strip()
    return [tuple(u) for u in found]


def check_not_built(source, files, failures):
    """No page lists as not built a step that the code runs."""
    for pattern, path, call in BUILT:
        if call not in pathlib.Path(source, path).read_text(encoding="utf-8"):
            failures.append("the check's table: %s no longer makes the call %s" % (path, call))
    count = 0
    for path in files:
        found = units(path)
        for i, (line, text, item) in enumerate(found):
            m = NOT_BUILT.search(text)
            if not m:
                continue
            count += 1
            # From the sentence that says it to the end of its paragraph or
            # item, and the list a closing colon introduces.
            start = max(text.rfind(". ", 0, m.start()), text.rfind("; ", 0, m.start()))
            claim = [text[start + 1:]]
            if text.rstrip().endswith(":"):
                for following in found[i + 1:]:
                    if not following[2]:
                        break
                    claim.append(following[1])
            statement = " ".join(claim)
            for pattern, where, call in BUILT:
                hit = re.search(pattern, statement, re.I)
                if hit:
                    failures.append("%s:%d: lists as not built '%s', which the code runs (%s in %s)" %
                                    (path, line, hit.group(0), call.rstrip("("), where))
    return count


UNKNOWN_NAME = re.compile(r"unknown (advanced[- ]parameter )?(parameter )?name|name (that )?(it|they) (does|do) not "
                          r"know|unknown (advanced )?parameter", re.I)
IGNORED = re.compile(r"\bignor|\bskip|silent", re.I)
REFUSED = re.compile(r"\brefus|\breport|\breject", re.I)

UNKNOWN_NAME_PROBE = """#include <stdio.h>
#include <tarvek/qzapi.h>

static int reports = 0;

static void report(QzErrorCode code, const char* message, const char* file, const char* function, int line,
                   void* data) {
    (void)code, (void)message, (void)file, (void)function, (void)line, (void)data;
    ++reports;
}

int main(void) {
    BSolver* s;
    qz_set_exception_callback(report, NULL);
    s = qz_create_solver();
    qz_set_advanced_param(s, "noSuchParameterName", 1);
    qz_set_advanced_str_param(s, "noSuchParameterName", "x");
    printf("%s\\n", reports == 2 ? "refused" : reports == 0 ? "ignored" : "mixed");
    qz_delete_solver(s);
    return 0;
}
"""


def sentences(text):
    return [t for t in re.split(r"(?<=[.;])\s+|\n\s*\n", text) if t.strip()]


def check_unknown_names(runner, source, files):
    """What the pages and the public headers say an unknown advanced-parameter
    name does is what qz_set_advanced_param does with one."""
    folder = runner.work / "unknown_name"
    folder.mkdir()
    probe = Block("(probe of an unknown advanced parameter)", 0, 0, "c", UNKNOWN_NAME_PROBE, "")
    done = runner.compile_and_run(probe, folder, "main.c", runner.args.cc, "c99")
    if done is None:
        return 0
    behaviour = done.stdout.strip()
    if behaviour not in ("refused", "ignored"):
        runner.failures.append("qz_set_advanced_param and qz_set_advanced_str_param disagree on an unknown name")
        return 0
    wrong = IGNORED if behaviour == "refused" else REFUSED
    headers = sorted(str(p) for p in pathlib.Path(source, "tarvek", "include", "api").glob("*.h"))
    count = 0
    for path in files + headers:
        text = pathlib.Path(path).read_text(encoding="utf-8")
        if path.endswith(".h"):
            text = "\n".join(re.sub(r"^\s*(/\*+|\*+/?|//)\s?", "", line) for line in text.split("\n"))
        for sentence in sentences(text):
            flat = " ".join(sentence.split())
            if not UNKNOWN_NAME.search(flat):
                continue
            count += 1
            if wrong.search(flat):
                runner.failures.append("%s: says an unknown advanced-parameter name is %s, but the flat setters %s "
                                       "it: \"%s\"" % (path, "ignored" if behaviour == "refused" else "refused",
                                                          "refuse" if behaviour == "refused" else "ignore", flat))
    return count


def check_operator_table(source, failures):
    """The operator table of docs/api.md gives every code of qzapi.h."""
    header = pathlib.Path(source, "tarvek", "include", "api", "qzapi.h").read_text(encoding="utf-8")
    codes = {name: int(code) for name, code in re.findall(r"QZ_OP_(\w+) = (\d+)", header)}
    path = os.path.join(source, "docs", "api.md")
    text = pathlib.Path(path).read_text(encoding="utf-8")
    if "<!-- operators -->" not in text:
        failures.append("%s: no operator table (<!-- operators -->)" % path)
        return 0
    start = text.index("<!-- operators -->")
    table = []
    for line in text[start:].split("\n")[1:]:
        if line.strip() and not line.startswith("|"):
            break
        table.append(line)
    listed = {}
    for code, name in re.findall(r"\|\s*(\d+)\s*\|\s*`(\w+)`", "\n".join(table)):
        listed[name] = int(code)
    for name, code in sorted(codes.items(), key=lambda item: item[1]):
        if name not in listed:
            failures.append("%s: the operator table leaves out %s (%d)" % (path, name, code))
        elif listed[name] != code:
            failures.append("%s: the operator table gives %s the code %d, qzapi.h %d" % (path, name, listed[name],
                                                                                        code))
    for name in sorted(set(listed) - set(codes)):
        failures.append("%s: the operator table lists %s, which qzapi.h does not have" % (path, name))
    return len(listed)


def check_method_tables(source, failures):
    """Each method that a class table of docs/api.md lists is declared in its class's header."""
    path = os.path.join(source, "docs", "api.md")
    lines = pathlib.Path(path).read_text(encoding="utf-8").split("\n")
    count = 0
    for i, line in enumerate(lines):
        if line.strip() != "<!-- methods -->":
            continue
        for row in lines[i + 1:]:
            if not row.startswith("|"):
                break
            cells = row.split("|")
            m = re.match(r"^\s*`(Qz\w+)`\s*$", cells[1])
            if not m:
                continue
            header = pathlib.Path(source, "tarvek", "include", "api", m.group(1).lower() + ".h")
            declared = header.read_text(encoding="utf-8") if header.exists() else ""
            for method in re.findall(r"`(\w+)\(", "|".join(cells[2:])):
                count += 1
                if not re.search(r"\b%s\(" % method, declared):
                    failures.append("%s: %s::%s is not declared in %s" % (path, m.group(1), method, header.name))
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--cxx", default="c++")
    parser.add_argument("--sanitize", default="")
    parser.add_argument("--python2", default="")
    parser.add_argument("--pythonpath", default="")
    parser.add_argument("--python-env", action="append", default=[])
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    runner = Runner(args)
    runner.pending = []
    files = [os.path.join(args.source, "README.md")] + sorted(
        str(p) for p in pathlib.Path(args.source, "docs").glob("*.md"))
    try:
        count = runner.examples(files)
        members = runner.members(os.path.join(args.source, "docs", "qzp.md"))
        links = check_links(files, runner.failures)
        advanced = check_advanced_parameters(args.source, runner.failures)
        claims = check_unknown_names(runner, args.source, files)
        claims += check_not_built(args.source, files, runner.failures)
        claims += check_operator_table(args.source, runner.failures)
        claims += check_method_tables(args.source, runner.failures)
    finally:
        if os.environ.get("TARVEK_DOCS_KEEP"):
            print("kept " + str(runner.work))
        else:
            shutil.rmtree(runner.work, ignore_errors=True)
    for failure in runner.failures:
        print("FAILED " + failure)
    print("%d examples, %d members, %d links, %d advanced parameters, %d claims, %d failures" %
          (count, members, links, advanced, claims, len(runner.failures)))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
