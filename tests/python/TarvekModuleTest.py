"""The module tarvek as an import builds it: its namespace, the error class
QzError, the helper functions, the container views and the version."""

import types
import unittest

import tarvek
import tarvektest
from tarvek import QzError, QzErrorCode


class NamespaceTest(unittest.TestCase):
    def test_every_name_of_the_module(self):
        extension_types = ['QzNativeContext', 'QzStatistics', 'QzModel', 'QzParam', 'QzExpression', 'QzCollection',
                           'QzPhase', 'QzSolution', 'QzInconsistency', 'QzVersion', 'Tarvek']
        for name in extension_types:
            cls = getattr(tarvek, name)
            self.assertIsInstance(cls, type, name)
            self.assertEqual(cls.__module__, 'tarvek')
            self.assertEqual('%s.%s' % (cls.__module__, cls.__name__), 'tarvek.' + name)
        for name in ['sys', 'traceback', 'inspect']:
            self.assertIsInstance(getattr(tarvek, name), types.ModuleType)
        self.assertTrue(issubclass(QzError, Exception))
        for name in ['QzContainer', 'QzMutableContainer', 'QzMutableDict']:
            self.assertIsInstance(getattr(tarvek, name), types.ClassType, name)
        self.assertTrue(issubclass(tarvek.QzMutableContainer, tarvek.QzContainer))
        for name in ['_compat_bytes', '_is_string', '_check_enum']:
            self.assertIsInstance(getattr(tarvek, name), types.BuiltinFunctionType, name)
        self.assertIsInstance(tarvek.version, tarvek.QzVersion)
        self.assertEqual(tarvek.__test__, {})

    def test_every_type_can_be_subclassed(self):
        for cls in [tarvek.QzNativeContext, tarvek.QzStatistics, tarvek.QzModel, tarvek.QzParam,
                    tarvek.QzExpression, tarvek.QzCollection, tarvek.QzPhase, tarvek.QzSolution,
                    tarvek.QzInconsistency, tarvek.QzVersion, tarvek.Tarvek]:
            type('Sub' + cls.__name__, (cls,), {})


class ErrorTest(unittest.TestCase):
    def test_a_refused_flat_call_raises_qzerror_with_its_report(self):
        with tarvek.Tarvek() as solver:
            solver.param.verbosity = 0
            try:
                solver.solve()
            except QzError as error:
                pass
            else:
                self.fail('solve of an open model succeeded')
        self.assertIs(error.error_code, QzErrorCode.API)
        self.assertEqual(error.explanation, u'This method is only allowed in state Stopped '
                                            u'(the model must be closed and the solver must be stopped).')
        self.assertIsInstance(error.explanation, unicode)
        self.assertEqual(error.file_name, u'src/api/entrypoint.cpp')
        self.assertEqual(error.function_name, u'tarvek::qz_solve')
        self.assertIsInstance(error.line_number, int)
        self.assertGreater(error.line_number, 0)
        self.assertEqual(error.message, u'ERROR [function tarvek::qz_solve]: ' + error.explanation)
        self.assertEqual(str(error), error.message)
        self.assertEqual(error.args, (error.error_code, error.explanation, error.file_name, error.function_name,
                                      error.line_number))

    def test_a_method_whose_flat_call_failed_returns_nothing(self):
        # The neutral value of each failing function would be a plausible result.
        with tarvek.Tarvek() as solver:
            solver.param.verbosity = 0
            model = solver.model
            x = model.int(0, 5)
            self.assertRaises(QzError, x.is_int)  # false before the close
            model.minimize(x)
            model.close()
            self.assertRaises(QzError, model.get_decision, 3)  # -1
            self.assertRaises(QzError, model.get_objective_direction, 1)  # 0, that is MINIMIZE
            self.assertRaises(QzError, solver.param.get_objective_bound, 1)  # 0

    def test_built_from_python(self):
        error = QzError(3, 'x', 'file', 'f', 12)
        self.assertEqual((error.error_code, error.explanation, error.file_name, error.function_name,
                          error.line_number), (3, 'x', 'file', 'f', 12))
        self.assertEqual(error.message, 'ERROR [function f]: x')
        self.assertIsInstance(error.message, str)
        self.assertEqual(str(error), 'ERROR [function f]: x')
        keywords = QzError(errcode=0, explanation=u'y', filename='a', funcname='g', lineno=-1)
        self.assertEqual(keywords.message, u'ERROR [function g]: y')
        self.assertIsInstance(keywords.message, unicode)
        self.assertRaises(TypeError, QzError, 1, 'x', 'file', 'f')
        self.assertRaises(TypeError, QzError, 1, 'x', 'file', 'f', 1, 2, 3)

    def test_a_report_replaces_a_pending_exception_and_is_raised_once(self):
        with tarvek.Tarvek() as solver:
            model = solver.model
            self.assertRaises(QzError, model.get_decision, 0)
            # Nothing stays pending after the error was raised.
            self.assertEqual(model.get_nb_decisions(), 0)


class HelperFunctionTest(unittest.TestCase):
    def test_compat_bytes(self):
        self.assertEqual(tarvek._compat_bytes(u'\xe9t\xe9'), '\xc3\xa9t\xc3\xa9')
        text = 'plain'
        self.assertIs(tarvek._compat_bytes(text), text)
        marker = object()
        self.assertIs(tarvek._compat_bytes(marker), marker)

    def test_is_string(self):
        self.assertTrue(tarvek._is_string('a'))
        self.assertTrue(tarvek._is_string(u'a'))
        self.assertFalse(tarvek._is_string(bytearray('a')))
        self.assertFalse(tarvek._is_string(3))

    def test_check_enum(self):
        self.assertIsNone(tarvek._check_enum(tarvek.QzCallbackType.DISPLAY, tarvek.QzCallbackType))
        self.assertIsNone(tarvek._check_enum(value=tarvek.QzState.PAUSED, enum_type=tarvek.QzState))
        with self.assertRaisesRegexp(TypeError, r'^An enum member of type QzCallbackType is expected$'):
            tarvek._check_enum(tarvek.QzState.RUNNING, tarvek.QzCallbackType)
        with self.assertRaisesRegexp(TypeError, r'^An enum member of type QzCallbackType is expected$'):
            tarvek._check_enum(2, tarvek.QzCallbackType)


class ContainerTest(unittest.TestCase):
    def setUp(self):
        self.items = ['a', 'b', 'c']
        self.calls = []

    def length(self):
        return len(self.items)

    def get(self, key):
        self.calls.append(key)
        return self.items[key]

    def set(self, key, value):
        self.items[key] = value

    def test_read_only_view(self):
        view = tarvek.QzContainer('Letter', self.length, self.get)
        self.assertEqual(len(view), 3)
        self.assertEqual(view.count(), 3)
        self.assertEqual(list(view), ['a', 'b', 'c'])
        self.assertEqual(view[1], 'b')
        self.assertEqual(view[-1], 'c')  # negative keys reach the item function
        del self.calls[:]
        self.assertRaises(IndexError, lambda: view[3])
        self.assertEqual(self.calls, [])
        self.assertTrue('b' in view)
        self.assertFalse('z' in view)
        self.assertEqual(view.index('c'), 2)
        self.assertIs(view.index('z'), False)
        self.assertEqual(str(view), 'collection of <Letter> containing 3 item(s)')
        self.items.append('d')  # the view follows its functions
        self.assertEqual(len(view), 4)
        self.assertRaises(TypeError, view.count, 1)
        self.assertRaisesRegexp(TypeError, r"^index\(\) takes exactly 2 positional arguments \(1 given\)$",
                                view.index)
        self.assertRaisesRegexp(TypeError, r"^index\(\) got an unexpected keyword argument 'probe'$",
                                view.index, 'c', probe=1)

    def test_an_empty_view(self):
        self.items = []
        view = tarvek.QzContainer(colname='QzPhase', lenfunc=self.length, getfunc=self.get)
        self.assertEqual(len(view), 0)
        self.assertTrue(view)
        self.assertEqual(list(view), [])
        self.assertEqual(view.count(), 0)
        self.assertEqual(str(view), 'collection of <QzPhase> containing 0 item(s)')

    def test_mutable_view(self):
        view = tarvek.QzMutableContainer('Letter', self.length, self.get, self.set)
        view[0] = 'z'
        self.assertEqual(self.items, ['z', 'b', 'c'])
        self.assertRaises(IndexError, view.__setitem__, 3, 'y')
        self.assertEqual(self.items, ['z', 'b', 'c'])
        self.assertEqual(view[2], 'c')

    def test_mutable_dict(self):
        store = {'known': 1}
        view = tarvek.QzMutableDict('Stored', store.__getitem__, store.__setitem__)
        self.assertEqual(view['known'], 1)
        self.assertEqual(view.known, 1)
        view.other = 5
        self.assertEqual(store['other'], 5)
        view['third'] = 6
        self.assertEqual(view.third, 6)
        self.assertTrue(view)
        self.assertEqual(str(view), 'collection of <Stored>')
        # Attributes the class lacks are keys too, and their error propagates.
        self.assertRaises(KeyError, lambda: view.missing)
        self.assertRaises(KeyError, len, view)


class VersionTest(unittest.TestCase):
    def test_methods_and_properties(self):
        for version in [tarvek.version, tarvek.QzVersion()]:
            self.assertEqual(version.get_major_version_number(), 7)
            self.assertEqual(version.get_minor_version_number(), 0)
            self.assertEqual(version.get_build_date(), 20170728)
            self.assertEqual(version.get_version_code(), 70)
            self.assertEqual(version.get_platform(), u'Linux64')
            self.assertEqual(version.get_version(), u'7.0.20170728-Linux64')
            self.assertTrue(version.get_version().startswith('%d.%d.%d' % (
                version.major_version_number, version.minor_version_number, version.build_date)))
            self.assertIn(u'7.0', version.get_info())
            self.assertIn(version.get_copyright(), version.get_info())
            for name in ['platform', 'version', 'copyright', 'info']:
                self.assertIsInstance(getattr(version, name), unicode)
                self.assertEqual(getattr(version, name), getattr(version, 'get_' + name)())
            self.assertEqual(version.version_code, 70)
            self.assertRaises(AttributeError, setattr, version, 'version', u'8')
            self.assertRaises(TypeError, version.get_version, 1)
        self.assertIsInstance(tarvek.QzVersion(1, x=2), tarvek.QzVersion)


if __name__ == '__main__':
    tarvektest.main()
