#!/usr/bin/env python3
"""Runs the documentation's examples, so that the docs cannot drift from the code.

examples: every fenced block of README.md and docs/*.md that is a whole
program must be marked by the line right above its fence:

    <!-- run: qzp [exit=N] [name=value ...] -->   a QZP program run by tarvek
    <!-- run: c -->                               a C program over the library
    <!-- run: cpp -->                             a C++ program over the headers
    <!-- run: python -->                          a Python 2.7 script

and is then compiled and run; when a fenced block marked <!-- output --> comes
after it (before the next marked program), its text must be what the program
prints (the tarvek banner and the solver's carriage-return progress lines left
out). A block that looks like a whole program but carries no mark fails.

members: every table that follows a line <!-- members: SAMPLE --> in
docs/qzp.md lists members of the QZP value SAMPLE (a module name, or an
expression); each must exist, and a module's table must list all of its
globals.

links: every relative link names a page that exists and, after a "#", one
of its headings; the advanced parameters docs/cli.md names exist.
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
    def __init__(self, path, line, language, text, mark):
        self.path, self.line, self.language, self.text, self.mark = path, line, language, text, mark
        self.expected = None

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
        found.append(Block(path, start + 1, m.group(1).lower(), "\n".join(lines[start + 1:j]) + "\n", above))
        i = j + 1
    return found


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

    def example(self, block, index):
        m = RUN.match(block.mark)
        options = m.group(2).split()
        folder = self.work / ("example%d" % index)
        folder.mkdir()
        kind = m.group(1)
        if kind == "qzp":
            expected_exit = 0
            arguments = []
            for o in options:
                if o.startswith("exit="):
                    expected_exit = int(o[5:])
                else:
                    arguments.append(o)
            (folder / "example.qzp").write_text(block.text, encoding="utf-8")
            done = self.run(block, [self.args.program, "example.qzp"] + arguments, folder, expected_exit)
            if done is None:
                return
            out = self.normalised(done.stdout)
            if not out.startswith(self.banner):
                self.fail(block, "no banner in:\n" + out)
                return
            out = out[len(self.banner):]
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
            env = dict(self.env)
            # A sanitized library needs its runtimes loaded into the interpreter.
            for item in self.args.python_env:
                name, _, value = item.partition("=")
                env[name] = value
            env["PYTHONPATH"] = self.args.pythonpath
            env["PYTHONDONTWRITEBYTECODE"] = "1"
            saved, self.env = self.env, env
            done = self.run(block, [self.args.python2, "example.py"], folder)
            self.env = saved
            if done is None:
                return
            out = self.normalised(done.stdout)
        if block.expected is not None and out != block.expected:
            self.fail(block, "printed:\n%s\nexpected:\n%s" % (out, block.expected))

    def examples(self, files):
        count = 0
        for path in files:
            current = None
            for block in blocks_of(path):
                language = LANGUAGES.get(block.language)
                if RUN.match(block.mark):
                    current = block
                    count += 1
                    self.pending.append(block)
                elif block.mark == OUTPUT:
                    if current is None or current.expected is not None:
                        self.fail(block, "an output block without a program above it")
                    else:
                        current.expected = block.text
                elif language and WHOLE[language].search(block.text):
                    self.fail(block, "a whole program without a <!-- run: ... --> mark")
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
    finally:
        if os.environ.get("TARVEK_DOCS_KEEP"):
            print("kept " + str(runner.work))
        else:
            shutil.rmtree(runner.work, ignore_errors=True)
    for failure in runner.failures:
        print("FAILED " + failure)
    print("%d examples, %d members, %d links, %d advanced parameters, %d failures" %
          (count, members, links, advanced, len(runner.failures)))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
