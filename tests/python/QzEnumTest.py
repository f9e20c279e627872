"""The enumeration machinery of the module tarvek (QzEnumMeta, QzEnum,
qz_with_metaclass) and its six enumeration classes."""

import tarvek
import tarvektest
from tarvek import (QzCallbackType, QzEnum, QzEnumMeta, QzErrorCode, QzObjectiveDirection, QzOperator, QzState,
                    QzSolutionStatus)

import unittest


class EnumerationClassesTest(unittest.TestCase):
    def test_every_member_has_the_flat_interface_code(self):
        operators = ['BOOL', 'FLOAT', 'CONST', 'SUM', 'SUB', 'PROD', 'MAX', 'MIN', 'EQ', 'NEQ', 'GEQ', 'LEQ', 'GT',
                     'LT', 'IIF', 'NOT', 'AND', 'OR', 'XOR', 'ABS', 'DIST', 'DIV', 'MOD', 'ARRAY', 'AT', 'SCALAR',
                     'CEIL', 'FLOOR', 'ROUND', 'SQRT', 'LOG', 'EXP', 'POW', 'COS', 'SIN', 'TAN', 'INT', 'PIECEWISE',
                     'LIST', 'COUNT', 'INDEXOF', 'PARTITION', 'DISJOINT', 'NATIVE_FUNCTION', 'CALL', 'FUNCTION',
                     'ARGUMENT', 'RANGE']
        cases = [
            (QzOperator, list(enumerate(operators))),
            (QzState, [(0, 'MODELING'), (1, 'RUNNING'), (2, 'PAUSED'), (3, 'STOPPED')]),
            (QzCallbackType, [(0, 'PHASE_STARTED'), (1, 'PHASE_ENDED'), (2, 'DISPLAY'), (3, 'TIME_TICKED'),
                              (4, 'ITERATION_TICKED')]),
            (QzErrorCode, [(0, 'API'), (1, 'FILE'), (2, 'MODEL'), (3, 'CALLBACK'), (5, 'SOLVER'), (6, 'INTERNAL'),
                           (7, 'MODELER')]),
            (QzObjectiveDirection, [(0, 'MINIMIZE'), (1, 'MAXIMIZE')]),
            (QzSolutionStatus, [(0, 'INCONSISTENT'), (1, 'INFEASIBLE'), (2, 'FEASIBLE'), (3, 'OPTIMAL')]),
        ]
        for cls, members in cases:
            self.assertIs(type(cls), QzEnumMeta)
            self.assertEqual([(m.value, m.name) for m in cls], members, cls.__name__)
            for value, name in members:
                member = getattr(cls, name)
                self.assertIs(cls[value], member)
                self.assertIs(type(member), cls)
                self.assertIsInstance(member, QzEnum)
                self.assertEqual(member.value, value)
                self.assertEqual(member.name, name)
        self.assertEqual(len(QzOperator), 48)
        # The error codes leave value 4 unused: indexing by any member's value
        # stays inside the table.
        self.assertEqual(len(QzErrorCode), 8)
        self.assertIsNone(QzErrorCode[4])

    def test_indexing_follows_list_semantics(self):
        self.assertIs(QzState[1], QzState.RUNNING)
        self.assertIs(QzState[-1], QzState.STOPPED)
        self.assertEqual(QzState[1:3], [QzState.RUNNING, QzState.PAUSED])
        self.assertRaises(IndexError, lambda: QzState[4])

    def test_texts(self):
        self.assertEqual(str(QzState), str(['MODELING', 'RUNNING', 'PAUSED', 'STOPPED']))
        self.assertEqual(repr(QzState), "<QzEnum 'QzState'>")
        self.assertEqual(repr(QzSolutionStatus.OPTIMAL), '<QzSolutionStatus.OPTIMAL: 3>')
        self.assertEqual(str(QzSolutionStatus.OPTIMAL), 'QzSolutionStatus.OPTIMAL')

    def test_classes_and_members_are_locked(self):
        with self.assertRaisesRegexp(AttributeError, r'^Cannot reassign QzEnum members\.$'):
            QzState.RUNNING = 5
        self.assertEqual(QzState.RUNNING.value, 1)
        with self.assertRaisesRegexp(AttributeError, r'^Cannot reassign QzEnum members\.$'):
            QzState._locked = False
        # A new name is a plain class attribute, not a member.
        QzState.extra_attribute = 5
        self.assertEqual(QzState.extra_attribute, 5)
        self.assertEqual(len(QzState), 4)
        with self.assertRaisesRegexp(AttributeError, r'^Cannot delete QzEnum memberr\.$'):
            del QzState.extra_attribute
        member = QzState.PAUSED
        with self.assertRaises(AttributeError):
            member.value = 7
        with self.assertRaises(AttributeError):
            del member.name
        self.assertEqual(member.value, 2)

    def test_a_missing_class_attribute_is_a_key_error(self):
        self.assertRaises(KeyError, lambda: QzState.UNKNOWN)
        # getattr's default catches only AttributeError.
        self.assertRaises(KeyError, getattr, QzState, 'UNKNOWN', None)

    def test_members_hash_as_their_name_and_equal_only_themselves(self):
        self.assertEqual(hash(QzState.RUNNING), hash('RUNNING'))
        table = dict((member, member.value) for member in QzCallbackType)
        self.assertEqual(table[QzCallbackType.DISPLAY], 2)
        self.assertEqual(QzState.RUNNING, QzState.RUNNING)
        self.assertNotEqual(QzState.RUNNING, 1)
        self.assertNotEqual(QzState.RUNNING, QzState.RUNNING.value + 0.0)

    def test_the_machinery(self):
        self.assertEqual(len(QzEnum), 0)
        self.assertIs(type(QzEnum), QzEnumMeta)
        self.assertEqual(QzEnum.__bases__, (object,))
        self.assertRaises(TypeError, tarvek.qz_with_metaclass)

        class Colour(tarvek.qz_with_metaclass(QzEnumMeta, QzEnum)):
            RED = 2
            BLUE = 0
            lower_case = 9

        self.assertIs(type(Colour), QzEnumMeta)
        self.assertEqual(Colour.__bases__, (QzEnum,))
        self.assertEqual([m.name for m in Colour], ['BLUE', 'RED'])
        self.assertEqual(len(Colour), 3)
        self.assertIsNone(Colour[1])
        self.assertEqual(Colour.lower_case, 9)


if __name__ == '__main__':
    tarvektest.main()
