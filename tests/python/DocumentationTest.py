"""Both modules document themselves: every public class, method and property
of tarvek and tarvekblackbox has a docstring, and help() renders a class."""

import StringIO
import inspect
import pydoc
import sys
import types
import unittest

import tarvek
import tarvekblackbox

MODULES = (tarvek, tarvekblackbox)
# Entries of a class dictionary that are data, not members to document.
NOT_MEMBERS = ('__doc__', '__module__', '__qualname__', '__dict__', '__weakref__')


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


if __name__ == '__main__':
    unittest.main()
