"""Both modules document themselves and docs/api.md documents them: every
public class, method and property of tarvek and tarvekblackbox has a
docstring, help() renders a class, and the page's member tables list every
public member of every class, and nothing that is not one."""

import StringIO
import inspect
import os
import pydoc
import re
import sys
import types
import unittest

import tarvek
import tarvekblackbox

MODULES = (tarvek, tarvekblackbox)
API_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'api.md')
# Entries of a class dictionary that are data, not members to document.
NOT_MEMBERS = ('__doc__', '__module__', '__qualname__', '__dict__', '__weakref__')


def classes_of(module):
    return [(name, value) for name, value in sorted(vars(module).items())
            if not name.startswith('_') and inspect.isclass(value)]


def is_enumeration(cls):
    return isinstance(cls, type) and any(type(cls) is module.QzEnumMeta for module in MODULES)


def members_of(module, cls):
    """(name, attribute) of every member the module gives the class: public
    names, inherited ones included, and the special methods it defines;
    neither what the interpreter's own classes give nor enumeration members."""
    found = {}
    for owner in inspect.getmro(cls):
        if getattr(owner, '__module__', None) != module.__name__:
            continue
        for name, value in vars(owner).items():
            if name in found or name in NOT_MEMBERS or (name.startswith('_') and not name.startswith('__')):
                continue
            if is_enumeration(cls) and isinstance(value, cls):
                continue
            found[name] = getattr(cls, name)
    return sorted(found.items())


def public_members(module, cls):
    """The public members the page must list: methods and properties."""
    return set(name for name, _ in members_of(module, cls) if not name.startswith('_'))


class DocstringTest(unittest.TestCase):
    longMessage = True

    def test_each_module_has_a_docstring(self):
        for module in MODULES:
            self.assertTrue((module.__doc__ or '').strip(), module.__name__)

    def test_every_public_class_method_and_property_has_a_docstring(self):
        missing = []
        for module in MODULES:
            for name, value in sorted(vars(module).items()):
                if name.startswith('_') or isinstance(value, types.ModuleType) or not callable(value):
                    continue
                if not (value.__doc__ or '').strip():
                    missing.append('%s.%s' % (module.__name__, name))
                if not inspect.isclass(value):
                    continue
                for member, attribute in members_of(module, value):
                    if not (getattr(attribute, '__doc__', None) or '').strip():
                        missing.append('%s.%s.%s' % (module.__name__, name, member))
        self.assertEqual(missing, [])

    def test_the_walk_sees_methods_properties_and_special_methods(self):
        names = dict(members_of(tarvek, tarvek.Tarvek))
        for name in ['solve', 'model', '__enter__', '__exit__']:
            self.assertIn(name, names)
        self.assertNotIn('mro', dict(members_of(tarvek, tarvek.QzEnumMeta)))
        self.assertNotIn('SUM', dict(members_of(tarvek, tarvek.QzOperator)))
        self.assertIn('count', dict(members_of(tarvek, tarvek.QzMutableContainer)))

    def test_help_renders_a_class_with_its_docstrings(self):
        pages = []
        saved = pydoc.pager, sys.stdout
        pydoc.pager, sys.stdout = pages.append, StringIO.StringIO()  # help() ends with a blank line
        try:
            help(tarvek.QzModel)
            help(tarvekblackbox.TarvekBlackBox)
        finally:
            pydoc.pager, sys.stdout = saved
        self.assertEqual(len(pages), 2)
        model, blackbox = pages
        for member in [tarvek.QzModel.sum, tarvek.QzModel.nb_decisions]:
            self.assertIn(member.__doc__.split('\n')[0], model)
        self.assertIn(tarvekblackbox.TarvekBlackBox.solve.__doc__.split('\n')[0], blackbox)


def page_tables(marker):
    """{argument of the marker: [rows as lists of cells]} of every table that
    follows a line <!-- marker: argument --> of docs/api.md."""
    lines = open(API_PAGE).read().decode('utf-8').split('\n')
    tables = {}
    for i, line in enumerate(lines):
        found = re.match(r'^<!-- %s: (\S+) -->$' % marker, line.strip())
        if not found:
            continue
        rows = []
        for row in lines[i + 1:]:
            if not row.startswith('|'):
                break
            cells = [cell.strip() for cell in row.strip().strip('|').split('|')]
            if not re.match(r'^-+$', cells[0]):
                rows.append(cells)
        tables[found.group(1)] = rows[1:]  # the header row left out
    return tables


class ApiPageTest(unittest.TestCase):
    longMessage = True

    def test_each_class_table_lists_its_public_members_and_no_other(self):
        tables = page_tables('python-members')
        for module in MODULES:
            for name, cls in classes_of(module):
                actual = public_members(module, cls)
                if is_enumeration(cls) or not actual:
                    continue  # the enumeration table, or the page's prose
                key = '%s.%s' % (module.__name__, name)
                self.assertIn(key, tables, 'docs/api.md has no member table of %s' % key)
                listed = {}
                for cells in tables.pop(key):
                    for span in re.findall(r'`([^`]+)`', cells[0]):
                        call = re.match(r'^(\w+)\(.*\)$', span)
                        listed[call.group(1) if call else span] = call is not None
                self.assertEqual(sorted(set(listed) - actual), [], '%s lists what %s lacks' % (key, key))
                self.assertEqual(sorted(actual - set(listed)), [], '%s leaves members out' % key)
                for member, is_call in listed.items():
                    self.assertEqual(callable(getattr(cls, member)), is_call,
                                     '%s.%s is shown as a %s' % (key, member, 'method' if is_call else 'property'))
        self.assertEqual(sorted(tables), [], 'tables of classes that do not exist')

    def test_the_enumeration_tables_give_every_member(self):
        tables = page_tables('python-enumerations')
        for module in MODULES:
            self.assertIn(module.__name__, tables)
            rows = dict((re.sub('`', '', cells[0]), re.findall(r'`(\w+)`', cells[1]))
                        for cells in tables[module.__name__])
            enumerations = [(name, cls) for name, cls in classes_of(module) if is_enumeration(cls)]
            self.assertEqual(sorted(rows), sorted(name for name, cls in enumerations if cls.__name__ != 'QzEnum'))
            for name, cls in enumerations:
                if name != 'QzEnum':
                    self.assertEqual(rows[name], [member.name for member in cls], name)


if __name__ == '__main__':
    unittest.main()
