/*
 * Hand-assembles small bytecode functions and runs them on the virtual machine to pin down its
 * results, exact error texts, traces and cleanup. The fixture turns a lambda that writes words
 * into a function bound in the main module, calls it, and hands the result or the error text back
 * to the test. Derived fixtures add a throwing recursion for traces and natives that fail, call
 * back into the machine or add globals. Constants and globals are passed to the words by index, so
 * a test needs those indexes before it assembles a body that uses them. The last test covers the
 * re-entrant interpreter lock on its own.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <string>

#include "modeler/VRange.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"
#include "modules/MapModule.h"
#include "modules/NativeBinding.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::Assembler;
using testing::QzpTest;

// Slot 0 of a frame is the receiver and parameters start at slot 1, so nbLocals counts the
// receiver, the parameters and the working locals together. A function of two parameters and no
// other local therefore has nbLocals 3.
class VirtualMachineTest : public QzpTest {
protected:
    // Assembles a function of `nbArgs` parameters in the main module, bound
    // under `name`.
    VUserFunction* function(const char* name, uint32_t nbArgs, uint32_t nbLocals,
                            const std::function<void(Assembler&)>& body) {
        Assembler a(rt(), nbArgs, nbLocals);
        // Stack traces and the overflow message print this file name, so expected texts in the
        // tests below depend on it.
        a.code()->file = rt().intern("t.qzp");
        body(a);
        return a.define(mainModule(), name);
    }
    // Calls a user function with plain arguments (nil receiver).
    Value call(VUserFunction* f, std::vector<Value> args = {}) {
        // The callee finds its receiver in the slot just before the first argument. The nil is
        // inserted first, and the pointer passed on skips it: for one argument the vector is {nil,
        // x}, the pointer is data() + 1 and the count is 1.
        args.insert(args.begin(), Value());
        Value result;
        vm.callUserFunction(result, f, args.data() + 1, static_cast<uint32_t>(args.size() - 1));
        return adopt(result);
    }
    // Runs words with no arguments and returns what they return.
    Value run(const std::function<void(Assembler&)>& body, uint32_t nbLocals = 1) {
        // Each run defines its function under the same name, so a test that needs to call a body
        // again by name must use function() instead. The default of one local leaves room for the
        // receiver only; a body that stores to slot 1 must ask for at least 2.
        return call(function("anonymous_test", 0, nbLocals, body));
    }
    // Returns the index that OP_PUSH_VALUE and the member instructions take as their operand.
    uint32_t constant(const Value& v) { return vm.addConstant(v); }
    // Finds the slot by name or creates it holding nil. Calling this before function() lets a body
    // refer to itself: the index is taken first, and the later definition under the same name
    // fills that slot.
    uint32_t global(const char* name) {
        auto index = mainModule().findGlobal(rt().intern(name));
        return index ? *index : mainModule().addGlobal(rt().intern(name), Value());
    }
    // The result of `a op b` (or its error text).
    std::string binary(Opcode op, const Value& a, const Value& b) {
        // Operands go through the constant table because a word can carry an index but not a
        // double, string or map.
        uint32_t ca = constant(a);
        uint32_t cb = constant(b);
        std::string out;
        std::string error = errorOf([&] {
            // The left operand is pushed first, so the right one is on top when the operator runs.
            // The type name is put before the text so that an int 1 and a double 1 cannot be
            // confused in the expected strings.
            Value r = run([&](Assembler& w) { w(OP_PUSH_VALUE, ca)(OP_PUSH_VALUE, cb)(op)(OP_RETURN); });
            out = std::string(r.typeName()) + " " + text(r);
        });
        // errorOf yields the marker "<no error>" when nothing was thrown. Only then has out been
        // filled; otherwise the error text is the result, which lets one table hold both outcomes.
        return error == "<no error>" ? out : error;
    }
    std::string unary(Opcode op, const Value& a) {
        uint32_t ca = constant(a);
        std::string out;
        std::string error = errorOf([&] {
            Value r = run([&](Assembler& w) { w(OP_PUSH_VALUE, ca)(op)(OP_RETURN); });
            out = std::string(r.typeName()) + " " + text(r);
        });
        return error == "<no error>" ? out : error;
    }
    // Checked after failing runs as well as successful ones: an error must unwind frames,
    // temporaries and half-built variadic calls just as a return does. A leftover here would shift
    // the starting state of the next call.
    void expectIdle() {
        EXPECT_EQ(vm.callDepth(), 0u);
        EXPECT_EQ(vm.stackSize(), 0u);
        EXPECT_EQ(vm.openCompositorRecords(), 0u);
    }
    static Value i(int64_t v) { return Value::integer(v); }
    static Value d(double v) { return Value::real(v); }
};

// The function that sums 1..n, word for word as the compiler writes it.
TEST_F(VirtualMachineTest, CompiledSumFunctionRuns) {
    // Slot 1 is n, slot 2 the sum and slot 3 the loop variable. Jump operands are absolute word
    // positions, and an instruction with two operands takes two words. OP_FOR sits at words 6 and
    // 7, so its exit target 13 is the OP_FILL_LOCAL_NIL after the loop, and OP_GOTO 6 returns to
    // the OP_FOR.
    VUserFunction* f = function("f", 1, 4, [](Assembler& w) {
        w(OP_PUSH_INT, 0)(OP_LOCAL_ASSG, 2)(OP_PUSH_INT, 1)(OP_LOCAL_PUSH, 1)(OP_RANGE)(OP_ITERATOR);
        w(OP_FOR, 13, 3)(OP_LOCAL_PUSH, 2)(OP_LOCAL_PUSH, 3)(OP_ADD)(OP_LOCAL_ASSG, 2)(OP_GOTO, 6);
        w(OP_FILL_LOCAL_NIL, 3, 1)(OP_LOCAL_PUSH, 2)(OP_RETURN)(OP_PUSH_NIL)(OP_RETURN);
    });
    // Seventeen instructions, two of which (OP_FOR and OP_FILL_LOCAL_NIL) take a second word, give
    // 19.
    EXPECT_EQ(f->code()->instructions.size(), 19u);
    EXPECT_EQ(call(f, {i(10)}).i, 55);
    // The range 1..0 is empty, so OP_FOR leaves at once and the sum keeps its initial 0.
    EXPECT_EQ(call(f, {i(0)}).i, 0);
    // 100000 * 100001 / 2 does not fit in 32 bits, so this also shows that the addition works on
    // 64-bit integers.
    EXPECT_EQ(call(f, {i(100000)}).i, 5000050000);
    expectIdle();
}

TEST_F(VirtualMachineTest, BinaryOperators) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // One map object serves several rows. Comparing it with itself gives equal, while another map
    // that is just as empty gives not equal: maps compare by identity, not by content.
    Value map = keep(Value::object(newMap()));
    struct Case {
        Opcode op;
        Value a;
        Value b;
        std::string result;
    };
    // Integer arithmetic wraps: max * 2 is 2^64 - 2, which reads as -2. Division gives a double
    // even for two ints, while % takes ints only and reports a zero divisor. The remainder of min
    // by -1 must be 0, although the plain C++ expression is undefined because its quotient
    // overflows. Number comparisons have a tolerance, so 1 < 1 + 1e-7 is false and <= is true. Nil
    // may be tested for equality but neither ordered nor added, and a string on the left or right
    // of + turns an int into text.
    const Case cases[] = {
        {OP_AND, i(1), i(1), "int 1"},
        {OP_AND, i(1), i(0), "int 0"},
        {OP_AND, i(1), i(2), "Cannot apply '&&' operator to types 'int' and 'int'."},
        {OP_OR, i(0), i(1), "int 1"},
        {OP_OR, d(1), i(1), "Cannot apply '||' operator to types 'double' and 'int'."},
        {OP_ADD, i(max), i(1), "int " + std::to_string(min)},
        {OP_SUB, i(min), i(1), "int " + std::to_string(max)},
        {OP_MUL, i(max), i(2), "int -2"},
        {OP_ADD, i(1), d(0.5), "double 1.5"},
        {OP_DIV, i(7), i(2), "double 3.5"},
        {OP_DIV, i(1), i(0), "double inf"},
        {OP_MOD, i(7), i(0), "Division by zero"},
        {OP_MOD, d(7), i(2), "Cannot apply '%' operator to types 'double' and 'int'."},
        {OP_MOD, i(-7), i(2), "int -1"},
        {OP_MOD, i(min), i(-1), "int 0"},
        {OP_EQ, d(0.1 + 0.2), d(0.3), "int 1"},
        {OP_LT, i(1), d(1 + 1e-7), "int 0"},
        {OP_LEQ, i(1), d(1 + 1e-7), "int 1"},
        {OP_GT, d(2), i(1), "int 1"},
        {OP_GEQ, i(1), i(2), "int 0"},
        {OP_EQ, d(1.0000001), i(1), "int 1"},
        {OP_EQ, Value(), Value(), "int 1"},
        {OP_EQ, Value(), i(0), "int 0"},
        {OP_NEQ, str("x"), Value(), "int 1"},
        {OP_LT, Value(), i(1), "Cannot apply '<' operator to types 'nil' and 'int'."},
        {OP_ADD, Value(), str("s"), "Cannot apply '+' operator to types 'nil' and 'string'."},
        {OP_EQ, str("a"), str("a"), "int 1"},
        {OP_LT, str("a"), str("b"), "int 1"},
        {OP_EQ, str("1"), i(1), "Cannot apply '==' operator to types 'string' and 'int'."},
        {OP_ADD, str("a"), i(1), "string a1"},
        {OP_ADD, i(1), str("a"), "string 1a"},
        {OP_ADD, str("m="), map, "string m={}"},
        {OP_ADD, map, i(1), "Cannot apply '+' operator to types 'map' and 'int'."},
        {OP_EQ, map, map, "int 1"},
        {OP_NEQ, map, keep(Value::object(newMap())), "int 1"},
    };
    // The opcode name is printed on failure because the loop gives every row the same source line.
    for (const Case& c : cases) EXPECT_EQ(binary(c.op, c.a, c.b), c.result) << kOpcodeInfo[c.op].name;
    expectIdle();
}

TEST_F(VirtualMachineTest, UnaryOperatorsAndTypeTests) {
    const int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        Opcode op;
        Value a;
        std::string result;
    };
    // Negating the smallest integer wraps back to itself, as its positive counterpart does not
    // fit. Only the ints 0 and 1 act as booleans: both 2 and the double 1 are refused by the !
    // operator. A value of a type that typeof rejects raises an error rather than giving nil.
    const Case cases[] = {
        {OP_NEG, i(min), "int " + std::to_string(min)},
        {OP_NEG, d(0.0), "double -0"},
        {OP_NEG, str("s"), "Cannot apply '-' operator on type 'string'."},
        {OP_POS, d(2.5), "double 2.5"},
        {OP_POS, Value(), "Cannot apply '+' operator on type 'nil'."},
        {OP_NOT, i(0), "int 1"},
        {OP_NOT, i(2), "Cannot apply '!' operator on type 'int'."},
        {OP_NOT, d(1), "Cannot apply '!' operator on type 'double'."},
        {OP_IS_INT, i(1), "int 1"},
        {OP_IS_INT, d(1), "int 0"},
        {OP_IS_DOUBLE, d(1), "int 1"},
        {OP_IS_NIL, Value(), "int 1"},
        {OP_IS_NIL, str("x"), "int 0"},
        {OP_TYPEOF, i(1), "Cannot apply 'typeof' operator to type 'int'."},
        {OP_TYPEOF, str("x"), "type type of 'string'"},
    };
    for (const Case& c : cases) EXPECT_EQ(unary(c.op, c.a), c.result) << kOpcodeInfo[c.op].name;
    Value stringType = keep(Value::object(rt().stringType()));
    Value iteratorType = keep(Value::object(rt().core().iteratorType()));
    // The object's own type is the range iterator type, yet the test against the general iterator
    // type below must succeed, so OP_IS has to look beyond an exact match of types.
    Value rangeIterator = keep(Value::object(new VRangeIterator(rt().core().rangeIteratorType(), 1, 2)));
    EXPECT_EQ(binary(OP_IS, str("x"), stringType), "int 1");
    EXPECT_EQ(binary(OP_IS, rangeIterator, iteratorType), "int 1");
    EXPECT_EQ(binary(OP_IS, i(1), stringType), "int 0");
    // The right side must itself be a type. An int and a string both fail there, with a longer
    // message than the other binary operators use.
    EXPECT_EQ(binary(OP_IS, str("x"), i(5)),
              "Cannot apply 'is' operator to types 'string' and 'int'. A valid type is expected on the right side of "
              "the expression.");
    EXPECT_EQ(binary(OP_IS, str("x"), str("y")),
              "Cannot apply 'is' operator to types 'string' and 'string'. A valid type is expected on the right side "
              "of the expression.");
    expectIdle();
}

TEST_F(VirtualMachineTest, TernaryAndBranches) {
    uint32_t t = constant(str("t"));
    uint32_t f = constant(str("f"));
    auto ternary = [&](const Value& condition) {
        uint32_t c = constant(condition);
        // The condition is pushed last and so lies on top of both candidate values. The error text
        // below lists it first all the same: double, then the two strings.
        return text(run([&](Assembler& w) { w(OP_PUSH_VALUE, t)(OP_PUSH_VALUE, f)(OP_PUSH_VALUE, c)(OP_TERNARY)(OP_RETURN); }));
    };
    EXPECT_EQ(ternary(i(1)), "t");
    EXPECT_EQ(ternary(i(0)), "f");
    EXPECT_EQ(errorOf([&] { ternary(d(1)); }),
              "Cannot apply '?:' operator to types 'double', 'string' and 'string'.");
    // OP_BRANCH_FALSE continues on 0 and jumps on 1; a non-boolean fails.
    auto branch = [&](Opcode op, int64_t v) {
        // Words 2 and 3 return 10 and words 4 and 5 return 20, so the target 4 is the jump side.
        // The result tells which way the instruction went: 10 for falling through, 20 for jumping.
        return run([&](Assembler& w) {
                   w(OP_PUSH_INT, static_cast<uint32_t>(v))(op, 4)(OP_PUSH_INT, 10)(OP_RETURN)(OP_PUSH_INT, 20)(OP_RETURN);
               }).i;
    };
    EXPECT_EQ(branch(OP_BRANCH_FALSE, 0), 10);
    EXPECT_EQ(branch(OP_BRANCH_FALSE, 1), 20);
    EXPECT_EQ(branch(OP_BRANCH_TRUE, 1), 10);
    EXPECT_EQ(branch(OP_BRANCH_TRUE, 0), 20);
    EXPECT_EQ(errorOf([&] { branch(OP_BRANCH_FALSE, 2); }),
              "Cannot use a branch instruction with type 'int'. A boolean is required.");
    // The conditional jumps keep (or pop) the top and fall through on anything else.
    EXPECT_EQ(branch(OP_JUMP_IF_FALSE, 2), 10);
    // The target 3 is the OP_RETURN itself, after the push of 7 at word 2. A taken jump returns
    // the tested value, which shows that it was left on the stack; an untaken one returns 7.
    auto keepsTop = [&](Opcode op, int64_t v) {
        return run([&](Assembler& w) {
                   w(OP_PUSH_INT, static_cast<uint32_t>(v))(op, 3)(OP_PUSH_INT, 7)(OP_RETURN);
               }).i;
    };
    EXPECT_EQ(keepsTop(OP_JUMP_IF_TRUE, 1), 1);
    EXPECT_EQ(keepsTop(OP_JUMP_IF_FALSE, 0), 0);
    EXPECT_EQ(keepsTop(OP_JUMP_IF_TRUE, 0), 7);
    // The popping form removes the 1 it tested, so the OP_RETURN at word 4 finds the 5 beneath it.
    // Had the 1 been kept, the result would be 1.
    EXPECT_EQ(run([&](Assembler& w) {
                  w(OP_PUSH_INT, 5)(OP_PUSH_INT, 1)(OP_JUMP_POP_IF_TRUE, 4)(OP_PUSH_INT, 7)(OP_RETURN);
              }).i,
              5);
    expectIdle();
}

TEST_F(VirtualMachineTest, StackShufflesAndRegisters) {
    // DUP_N, SWAP, POP, FILL_LOCAL_NIL, POP_GOTO.
    Value r = run(
        [&](Assembler& w) {
            // Duplicating the top two values turns 1 2 into 1 2 1 2. The first subtraction uses up
            // the copies, and the original pair is still there for the swap on the next line.
            w(OP_PUSH_INT, 1)(OP_PUSH_INT, 2)(OP_DUP_N, 2)(OP_SUB)(OP_LOCAL_ASSG, 1);  // 1 - 2
            w(OP_SWAP)(OP_SUB)(OP_LOCAL_ASSG, 2);                                      // 2 - 1
            w(OP_LOCAL_PUSH, 1)(OP_LOCAL_PUSH, 2)(OP_MUL)(OP_LOCAL_ASSG, 3);           // -1
            // The fill takes a first slot and a count, so it clears slots 1 and 2 and leaves the
            // product in slot 3 alone.
            w(OP_FILL_LOCAL_NIL, 1, 2)(OP_PUSH_INT, 9)(OP_PUSH_INT, 9)(OP_POP_GOTO, 21, 2);
            w(OP_PUSH_NIL)(OP_RETURN);
            w(OP_LOCAL_PUSH, 1)(OP_IS_NIL)(OP_LOCAL_PUSH, 3)(OP_ADD)(OP_RETURN);  // 1 + -1
        },
        4);
    EXPECT_EQ(r.i, 0);
    expectIdle();
}

TEST_F(VirtualMachineTest, GlobalsAndCalls) {
    VUserFunction* add = function("plus", 2, 3, [](Assembler& w) {
        w(OP_LOCAL_PUSH, 1)(OP_LOCAL_PUSH, 2)(OP_ADD)(OP_RETURN);
    });
    (void)add;
    uint32_t g = global("plus");
    uint32_t counter = global("counter");
    // A call expects the callee, then the receiver, then the arguments, with their number in the
    // operand of OP_CALL. OP_GLOBAL_NIL_PUSH supplies the first two at once by pushing the global
    // and a nil receiver.
    VUserFunction* caller = function("caller", 0, 1, [&](Assembler& w) {
        w(OP_PUSH_INT, 40)(OP_GLOBAL_ASSG, counter);
        w(OP_GLOBAL_NIL_PUSH, g)(OP_GLOBAL_PUSH, counter)(OP_PUSH_INT, 2)(OP_CALL, 2)(OP_RETURN);
    });
    EXPECT_EQ(call(caller).i, 42);
    // The call read the global through a copy on the stack: the sum 42 was returned and the global
    // itself still holds 40.
    EXPECT_EQ(mainModule().globalValue(counter).i, 40);
    VUserFunction* wrongCount = function("wrong", 0, 1, [&](Assembler& w) {
        w(OP_GLOBAL_NIL_PUSH, g)(OP_PUSH_INT, 2)(OP_CALL, 1)(OP_RETURN);
    });
    EXPECT_EQ(errorOf([&] { call(wrongCount); }), "Function 'plus' takes 2 argument(s) but 1 were provided.");
    // The argument count is also checked when C++ code enters the function directly, with the same
    // text as for OP_CALL.
    EXPECT_EQ(errorOf([&] { call(add, {i(1)}); }), "Function 'plus' takes 2 argument(s) but 1 were provided.");
    VUserFunction* notCallable = function("notCallable", 0, 1, [&](Assembler& w) {
        w(OP_PUSH_INT, 3)(OP_PUSH_NIL)(OP_CALL, 0)(OP_RETURN);
    });
    EXPECT_EQ(errorOf([&] { call(notCallable); }),
              "Cannot call function on type 'int'. Maybe, the function does not exist or the name is wrong ?");
    // A method call: the member below the object, which becomes `this`.
    uint32_t length = constant(Value::object(rt().intern("length")));
    // The accented letter takes two bytes in UTF-8, so the string has six bytes but a length of 5:
    // characters are counted, not bytes.
    uint32_t text = constant(str("h\xC3\xA9llo"));
    EXPECT_EQ(run([&](Assembler& w) { w(OP_PUSH_VALUE, text)(OP_MEMBER_GET_KEEP_SWAP, length)(OP_CALL, 0)(OP_RETURN); }).i,
              5);
    expectIdle();
}

TEST_F(VirtualMachineTest, MemberAndIndexErrors) {
    uint32_t name = constant(Value::object(rt().intern("x")));
    // The operand of OP_MEMBER_GET is a constant index, and nothing stops it from naming a
    // non-string. An int there must give an operator error on the two types instead of a missing
    // member.
    uint32_t number = constant(i(3));
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_INT, 1)(OP_MEMBER_GET, name)(OP_RETURN); }); }),
              "Value of type 'int' has no member 'x'.");
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_MAP)(OP_MEMBER_GET, number)(OP_RETURN); }); }),
              "Cannot apply '.' operator to types 'map' and 'int'.");
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_INT, 1)(OP_PUSH_INT, 0)(OP_INDEX_GET)(OP_RETURN); }); }),
              "Cannot apply '[]' operator to types 'int' and 'int'.");
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_NIL)(OP_ITERATOR)(OP_RETURN); }); }),
              "Value of type 'nil' is not iterable");
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_INT, 1)(OP_PUSH_NIL)(OP_RANGE)(OP_RETURN); }); }),
              "Cannot apply '..' operator to types 'int' and 'nil'.");
    expectIdle();
}

TEST_F(VirtualMachineTest, MapLiteralsAndIteration) {
    uint32_t k = constant(str("k"));
    Value m = run([&](Assembler& w) {
        // OP_MAP_SET consumes key and value, OP_MAP_ADD only a value, and both leave the map on
        // the stack for the next step. The added value gets key 0 because the string key k does
        // not count as an integer position.
        w(OP_MAP)(OP_PUSH_VALUE, k)(OP_PUSH_INT, 1)(OP_MAP_SET)(OP_PUSH_INT, 2)(OP_MAP_ADD)(OP_RETURN);
    });
    EXPECT_EQ(text(m), "{k : 1, 0 : 2}");
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_INT, 1)(OP_PUSH_INT, 2)(OP_MAP_ADD)(OP_RETURN); }); }),
              "Cannot cast 'int' to 'map'.");
    // for [key, value in {k : 1, 0 : 2}]: s = s + key text ... sums the values.
    uint32_t source = constant(m);
    Value sum = run(
        [&](Assembler& w) {
            w(OP_PUSH_INT, 0)(OP_LOCAL_ASSG, 1)(OP_PUSH_VALUE, source)(OP_ITERATOR);
            uint32_t loop = w.here();
            // OP_FOR_EX writes the key to slot 2 and the value to slot 3, the slot after it. Its
            // exit target is not known yet, so 0 stands in until patch() sets it to the position
            // after the loop. The values 1 and 2 add up to 3.
            w(OP_FOR_EX, 0, 2)(OP_LOCAL_PUSH, 1)(OP_LOCAL_PUSH, 3)(OP_ADD)(OP_LOCAL_ASSG, 1)(OP_GOTO, loop);
            w.patch(loop, w.here());
            w(OP_LOCAL_PUSH, 1)(OP_RETURN);
        },
        4);
    EXPECT_EQ(sum.i, 3);
    // Adding to the map inside the loop fails on the next step.
    VMap* grown = newMap();
    // The map starts with one element so that the loop body runs once and adds a second. The
    // change is noticed when OP_FOR asks for the next element, and the message carries the sizes 1
    // and 2.
    grown->add(i(1));
    uint32_t g = constant(Value::object(grown));
    EXPECT_EQ(errorOf([&] {
                  run(
                      [&](Assembler& w) {
                          w(OP_PUSH_VALUE, g)(OP_ITERATOR);
                          uint32_t loop = w.here();
                          w(OP_FOR, 0, 1)(OP_PUSH_VALUE, g)(OP_PUSH_INT, 5)(OP_MAP_ADD)(OP_POP)(OP_GOTO, loop);
                          w.patch(loop, w.here());
                          w(OP_PUSH_NIL)(OP_RETURN);
                      },
                      2);
              }),
              "Cannot iterate on a modified map 1 : 2");
    expectIdle();
}

TEST_F(VirtualMachineTest, KeyedAssignments) {
    uint32_t a = constant(Value::object(rt().intern("a")));
    // x = 5; x.a[1] = 7 makes x a map first (x.a is created on the way).
    Value x = run(
        [&](Assembler& w) {
            w(OP_PUSH_INT, 5)(OP_LOCAL_ASSG, 1)(OP_LOCAL_INDEX_MANIP, 1);
            // Pushed in order are the keys from the outermost inwards, the value and the
            // container. The upper 16 bits of the operand hold the number of keys, here 2. The
            // lower bits are 1 here, where the first key is the member name, and 2 in the failing
            // case below, where the second one is. OP_LOCAL_INDEX_MANIP must run first, since it
            // replaces the 5 in the slot by a map.
            w(OP_PUSH_VALUE, a)(OP_PUSH_INT, 1)(OP_PUSH_INT, 7)(OP_LOCAL_PUSH, 1)(OP_INDEX_ASSG, (2 << 16) | 1);
            w(OP_LOCAL_PUSH, 1)(OP_RETURN);
        },
        2);
    EXPECT_EQ(text(x), "{a : (map)}");
    EXPECT_EQ(text(x.as<VMap>()->get(Value::object(rt().intern("a")))), "{1 : 7}");
    // A global that holds nil becomes a map too.
    uint32_t g = global("gmap");
    run([&](Assembler& w) {
        w(OP_GLOBAL_INDEX_MANIP, g)(OP_PUSH_INT, 3)(OP_PUSH_INT, 4)(OP_GLOBAL_PUSH, g)(OP_INDEX_ASSG, 1 << 16);
        w(OP_PUSH_NIL)(OP_RETURN);
    });
    EXPECT_EQ(text(mainModule().globalValue(g)), "{3 : 4}");
    // A step through a non-container names the assigned value's type.
    EXPECT_EQ(errorOf([&] {
                  run([&](Assembler& w) {
                      // The container pushed last is the int 1, which cannot be stepped into. The
                      // value being assigned is also an int, and it is this value that the message
                      // describes.
                      w(OP_PUSH_INT, 0)(OP_PUSH_VALUE, a)(OP_PUSH_INT, 1)(OP_PUSH_INT, 1)(OP_INDEX_ASSG, (2 << 16) | 2);
                      w(OP_PUSH_NIL)(OP_RETURN);
                  });
              }),
              "Cannot assign value of type 'int' to the given variable.");
    const std::string linkError =
        "Cannot link value of type 'nil' to the given variable. Only booleans, integers, doubles can be linked and "
        "added to the model.";
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_NIL)(OP_LOCAL_LINK, 1)(OP_PUSH_NIL)(OP_RETURN); }, 2); }),
              linkError);
    // Operand 0 selects minimize. The next check uses 9, which has no name, and the error must
    // still be readable rather than index past the known operators.
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_NIL)(OP_MODIFY, 0)(OP_PUSH_NIL)(OP_RETURN); }); }),
              "Cannot apply 'minimize' operator on type 'nil'.");
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_INT, 1)(OP_MODIFY, 9)(OP_PUSH_NIL)(OP_RETURN); }); }),
              "Cannot apply '(unknown)' operator on type 'int'.");
    expectIdle();
}

// A type whose values link as the string "linked" and refuse plain assignment,
// as model expressions do.
struct LinkOnly : Type {
    using Type::Type;
    // Returning true accepts the value, and the machine then stores what was written to out, not
    // the original. The tests can therefore recognise a linked value by its text.
    bool link(const Value&, Value& out) override {
        out = Value::object(runtime().intern("linked"));
        return true;
    }
    // Returning false leaves out untouched and makes the machine raise its own assignment error,
    // which names the type linkonly.
    bool assign(const Value&, Value&) override { return false; }
};

TEST_F(VirtualMachineTest, StoresConvertThroughTheValuesType) {
    AutoRef<Type> type(new LinkOnly(mainModule(), "linkonly"));
    // A range object is just a small carrier here: constructed with the custom type, it is a value
    // whose type is linkonly, so stores of it reach the two overrides above.
    uint32_t v = constant(keep(Value::object(new VRange(type.get(), 0, 0))));
    uint32_t g = global("linkedGlobal");
    Value local = run(
        [&](Assembler& w) { w(OP_PUSH_VALUE, v)(OP_LOCAL_LINK, 1)(OP_PUSH_VALUE, v)(OP_GLOBAL_LINK, g)(OP_LOCAL_PUSH, 1)(OP_RETURN); },
        2);
    EXPECT_EQ(text(local), "linked");
    EXPECT_EQ(text(mainModule().globalValue(g)), "linked");
    Value element = run(
        [&](Assembler& w) {
            // Slot 1 starts as nil and is made a map before the keyed store. With key 4 the result
            // is {4 : linked}, so an element is converted in the same way as a local or a global.
            w(OP_LOCAL_INDEX_MANIP, 1)(OP_PUSH_INT, 4)(OP_PUSH_VALUE, v)(OP_LOCAL_PUSH, 1)(OP_INDEX_LINK, 1 << 16);
            w(OP_LOCAL_PUSH, 1)(OP_RETURN);
        },
        2);
    EXPECT_EQ(text(element), "{4 : linked}");
    const std::string refused = "Cannot assign value of type 'linkonly' to the given variable.";
    EXPECT_EQ(errorOf([&] { run([&](Assembler& w) { w(OP_PUSH_VALUE, v)(OP_GLOBAL_ASSG, g)(OP_PUSH_NIL)(OP_RETURN); }); }),
              refused);
    EXPECT_EQ(errorOf([&] {
                  run([&](Assembler& w) {
                      // The container is a real map this time, so the refusal comes from the type
                      // of the value and not from the container.
                      w(OP_MAP)(OP_LOCAL_ASSG, 1)(OP_PUSH_INT, 0)(OP_PUSH_VALUE, v)(OP_LOCAL_PUSH, 1);
                      w(OP_INDEX_ASSG, 1 << 16)(OP_PUSH_NIL)(OP_RETURN);
                  }, 2);
              }),
              refused);
    EXPECT_EQ(errorOf([&] {
                  run([&](Assembler& w) {
                      // The container is nil while the value is an int, a kind that can normally
                      // be linked. The link form reports its own message for this, unlike the
                      // plain keyed assignment, but still names the type of the value.
                      w(OP_PUSH_INT, 0)(OP_PUSH_INT, 1)(OP_PUSH_NIL)(OP_INDEX_LINK, 1 << 16)(OP_PUSH_NIL)(OP_RETURN);
                  });
              }),
              "Cannot link value of type 'int' to the given variable. Only booleans, integers, doubles can be linked "
              "and added to the model.");
    EXPECT_EQ(run([&](Assembler& w) {
                  w(OP_PUSH_INT, 5)(OP_PUSH_INT, 0)(OP_JUMP_POP_IF_FALSE, 4)(OP_PUSH_INT, 7)(OP_RETURN);
              }).i,
              5);
    expectIdle();
}

TEST_F(VirtualMachineTest, LambdasCaptureCopies) {
    Assembler body(rt(), 0, 1);
    // The body reads captured value 0 and has no access to the slots of the function that created
    // it. Its count of captured values matches the 1 given to OP_CREATE_LAMBDA, which takes that
    // many values from the stack.
    body(OP_PUSH_UPVALUE, 0)(OP_RETURN);
    body.code()->nbUpvalues = 1;
    VUserFunction* outer = function("outer", 0, 3, [&](Assembler& w) {
        w(OP_PUSH_INT, 1)(OP_LOCAL_ASSG, 1);                           // x = 1
        w(OP_LOCAL_PUSH, 1)(OP_CREATE_LAMBDA, body.index(), 1)(OP_LOCAL_ASSG, 2);  // f = lambda capturing x
        w(OP_PUSH_INT, 2)(OP_LOCAL_ASSG, 1);                           // x = 2
        w(OP_LOCAL_NIL_PUSH, 2)(OP_CALL, 0)(OP_RETURN);                // f()
    });
    // The capture happened while x was 1. Storing 2 in the slot afterwards does not reach the
    // lambda; capturing a reference would give 2.
    EXPECT_EQ(call(outer).i, 1);
    Value lambda = run([&](Assembler& w) { w(OP_PUSH_INT, 8)(OP_CREATE_LAMBDA, body.index(), 1)(OP_RETURN); });
    EXPECT_EQ(text(lambda), "(user-function <anonymous>)");
    EXPECT_EQ(lambda.callKind(), kUserCall);
    expectIdle();
}

TEST_F(VirtualMachineTest, VariadicCalls) {
    auto index = rt().map().findGlobal(rt().intern("map"));
    uint32_t mapFunction = constant(rt().map().globalValue(*index));
    Value m = run([&](Assembler& w) {
        // A variadic call is opened first, then gathers its values one at a time, each pushed and
        // followed by OP_PUSH_VARIADIC. The first gathered value is the receiver, so nil does not
        // appear in the resulting map, and the callee is pushed last.
        w(OP_INIT_VARIADIC)(OP_PUSH_NIL)(OP_PUSH_VARIADIC)(OP_PUSH_INT, 1)(OP_PUSH_VARIADIC)(OP_PUSH_INT, 2);
        w(OP_PUSH_VARIADIC)(OP_PUSH_VALUE, mapFunction)(OP_CALL_VARIADIC)(OP_RETURN);
    });
    EXPECT_EQ(text(m), "{0 : 1, 1 : 2}");
    VUserFunction* user = function("user", 0, 1, [](Assembler& w) { w(OP_PUSH_NIL)(OP_RETURN); });
    uint32_t u = constant(Value::object(user));
    EXPECT_EQ(errorOf([&] {
                  run([&](Assembler& w) {
                      w(OP_INIT_VARIADIC)(OP_PUSH_NIL)(OP_PUSH_VARIADIC)(OP_PUSH_VALUE, u)(OP_CALL_VARIADIC)(OP_RETURN);
                  });
              }),
              "Cannot call this function with a variable number of arguments. The given function does not support it.");
    // An error inside an open compositor call, caught in the same function,
    // closes the record.
    Value caught = run(
        [&](Assembler& w) {
            // 1 + nil fails after the receiver has been gathered and before the call is made, so
            // the variadic call is still open when the error is raised.
            w(OP_INIT_VARIADIC)(OP_PUSH_NIL)(OP_PUSH_VARIADIC)(OP_PUSH_INT, 1)(OP_PUSH_NIL)(OP_ADD);
            w(OP_PUSH_VARIADIC)(OP_PUSH_VALUE, mapFunction)(OP_CALL_VARIADIC)(OP_RETURN);
            w(OP_PUSH_INT, 99)(OP_RETURN);
            // Protects words 0 to 9 and continues at word 10, which returns 99. The exception goes
            // to slot 1 and the value stack is cut back to depth 0. The open call record must be
            // dropped as well, which expectIdle() confirms.
            w.handler(0, 10, 1, 0);
        },
        2);
    EXPECT_EQ(caught.i, 99);
    expectIdle();
}

TEST_F(VirtualMachineTest, ThrowCaughtInsideALoopKeepsTheIterator) {
    // s = 0; for i in 1..5 { try { if (i == 3) throw i; s += i } catch (e) { s += 100 } }
    VUserFunction* f = function("loop", 0, 4, [](Assembler& w) {
        w(OP_PUSH_INT, 0)(OP_LOCAL_ASSG, 1)(OP_PUSH_INT, 1)(OP_PUSH_INT, 5)(OP_RANGE)(OP_ITERATOR);
        uint32_t loop = w.here();
        // The iterator stays on the value stack for the whole loop, below whatever the body
        // pushes. The exit target is a placeholder until the loop has been written.
        w(OP_FOR, 0, 2);
        uint32_t tryStart = w.here();
        w(OP_LOCAL_PUSH, 2)(OP_PUSH_INT, 3)(OP_EQ);
        uint32_t branch = w.here();
        // The branch continues when i is 3 and jumps past the throw otherwise. The 9 must be
        // thrown away by the handler; if it stayed, OP_FOR would find it where it expects the
        // iterator.
        w(OP_BRANCH_TRUE, 0)(OP_PUSH_INT, 9)(OP_LOCAL_PUSH, 2)(OP_THROW);  // a temporary below the thrown value
        w.patch(branch, w.here());
        w(OP_LOCAL_PUSH, 1)(OP_LOCAL_PUSH, 2)(OP_ADD)(OP_LOCAL_ASSG, 1);
        uint32_t skip = w.here();
        w(OP_GOTO, 0);
        uint32_t catchStart = w.here();
        w(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 100)(OP_ADD)(OP_LOCAL_ASSG, 1);
        w.patch(skip, w.here());
        w(OP_GOTO, loop);
        w.patch(loop, w.here());
        w(OP_LOCAL_PUSH, 1)(OP_RETURN);
        // The caught value goes to slot 3. The depth of 1 keeps exactly the iterator, so the loop
        // can go on after the catch; 0 would lose it.
        w.handler(tryStart, catchStart, 3, 1);
    });
    // The steps for 1, 2, 4 and 5 add 12 and the caught step adds 100 instead of 3, giving 112.
    EXPECT_EQ(call(f).i, 112);
    expectIdle();
}

// deep(n): n == 0 ? throw "boom" : deep(n - 1), with its lines.
class TraceTest : public VirtualMachineTest {
protected:
    void SetUp() override {
        // The slot must exist before the body is assembled, because the body calls itself through
        // this index. The definition under the same name then fills it.
        uint32_t self = global("deep");
        boom = constant(str("boom"));
        deep = function("deep", 1, 2, [&](Assembler& w) {
            w.line(2)(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 0)(OP_EQ)(OP_BRANCH_TRUE, 6);
            w.line(3)(OP_PUSH_VALUE, boom)(OP_THROW);
            w.line(4)(OP_GLOBAL_NIL_PUSH, self)(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 1)(OP_SUB)(OP_CALL, 1)(OP_RETURN);
        });
    }
    // Returns null when nothing was thrown. The pointer stays valid through the fixture's
    // reference, until a later call catches another exception, so a test has to finish with one
    // exception before provoking the next.
    VException* uncaught(const std::function<void()>& f) {
        try {
            f();
        } catch (const UncaughtException& e) {
            held = e.exception();
            return held.get();
        }
        return nullptr;
    }
    uint32_t boom;
    VUserFunction* deep;
    AutoRef<VException> held;
};

TEST_F(TraceTest, TwentyFramesPrintSixteenLines) {
    VException* e = uncaught([&] { call(deep, {i(19)}); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->trace().size(), 20u);
    AutoRef<VString> trace(e->traceText());
    std::string expected = "    at function deep (file: t.qzp, line: 3)\n";
    for (int k = 0; k < 15; ++k) expected += "    at function deep (file: t.qzp, line: 4)\n";
    expected += "    ... 4 more";
    EXPECT_EQ(trace->view(), expected);
    AutoRef<VString> whole(e->toString());
    EXPECT_EQ(whole->view().substr(0, 12), "Error: boom\n");
    expectIdle();
}

TEST_F(TraceTest, RecursionTenThousandFramesDeep) {
    // sum(n) = n == 0 ? 0 : n + sum(n - 1): the value stack grows past 8192.
    uint32_t self = global("total");
    VUserFunction* sum = function("total", 1, 2, [&](Assembler& w) {
        w(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 0)(OP_EQ)(OP_BRANCH_TRUE, 6)(OP_PUSH_INT, 0)(OP_RETURN);
        // n is pushed before the recursive call, so each frame leaves a pending operand on the
        // stack that must survive when the stack is moved to larger storage. A lost or stale
        // operand would change the sum.
        w(OP_LOCAL_PUSH, 1)(OP_GLOBAL_NIL_PUSH, self)(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 1)(OP_SUB)(OP_CALL, 1);
        w(OP_ADD)(OP_RETURN);
    });
    EXPECT_EQ(call(sum, {i(10000)}).i, 50005000);
    VException* e = uncaught([&] { call(deep, {i(10000)}); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->trace().size(), 10001u);
    expectIdle();
}

// A recursion without end stops at the stack's bound with a QZP error that
// names the function called, the file and the line of the call; a recursion
// of a hundred thousand frames still runs, and so does the machine after the
// error. Frames with many registers reach the bound sooner, at their entry.
TEST_F(TraceTest, ARecursionWithoutEndStopsWithAStackOverflowAtItsCall) {
    uint32_t self = global("runaway");
    VUserFunction* runaway = function("runaway", 1, 2, [&](Assembler& w) {
        w.line(5)(OP_GLOBAL_NIL_PUSH, self)(OP_LOCAL_PUSH, 1)(OP_CALL, 1)(OP_RETURN);
    });
    uint32_t wide = global("wide");
    // With 5000 locals a frame, about 200 frames fill the million values. The limit must therefore
    // be checked when a frame's slots are reserved, not just on single pushes.
    VUserFunction* wideFrames = function("wide", 1, 5000, [&](Assembler& w) {
        w.line(9)(OP_GLOBAL_NIL_PUSH, wide)(OP_LOCAL_PUSH, 1)(OP_CALL, 1)(OP_RETURN);
    });
    for (VUserFunction* f : {runaway, wideFrames}) {
        const std::string name(f->name()->view());
        SCOPED_TRACE(name);
        VException* e = uncaught([&] { call(f, {i(0)}); });
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->value().hasType(rt().stringType()));
        EXPECT_EQ(e->value().as<VString>()->view(),
                  "Stack overflow in the call of function '" + name + "' at line " + (f == runaway ? "5" : "9") +
                      ", file 't.qzp': more than 1000000 values on the stack (a recursion that does not end?)");
        // The trace lengths show that the bound is on values and not on frames: the narrow
        // function gets past 100000 calls, the wide one only has to get past 100.
        EXPECT_GT(e->trace().size(), f == runaway ? 100000u : 100u);
        expectIdle();
    }
    uint32_t total = global("total");
    VUserFunction* sum = function("total", 1, 2, [&](Assembler& w) {
        w(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 0)(OP_EQ)(OP_BRANCH_TRUE, 6)(OP_PUSH_INT, 0)(OP_RETURN);
        w(OP_LOCAL_PUSH, 1)(OP_GLOBAL_NIL_PUSH, total)(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 1)(OP_SUB)(OP_CALL, 1);
        w(OP_ADD)(OP_RETURN);
    });
    // 100001 frames have to fit within the million values, so a frame of this function may use
    // fewer than ten on average. It runs after two overflows, which shows that the machine is
    // usable again.
    EXPECT_EQ(call(sum, {i(100000)}).i, 5000050000);
    expectIdle();
}

TEST_F(TraceTest, RethrowKeepsTheFirstTrace) {
    uint32_t d = global("deep");
    auto catcher = [&](const char* name, bool rethrowObject) {
        return function(name, 0, 2, [&](Assembler& w) {
            w.line(10)(OP_GLOBAL_NIL_PUSH, d)(OP_PUSH_INT, 2)(OP_CALL, 1)(OP_RETURN);
            w.line(11)(OP_LOCAL_PUSH, 1);
            if (rethrowObject) {
                w(OP_RETHROW);
            } else {
                uint32_t value = constant(Value::object(rt().intern("value")));
                // Takes the thrown value out of the exception object and throws that value anew,
                // so a new exception is created with a trace of its own.
                w(OP_MEMBER_GET, value)(OP_THROW);
            }
            w.handler(0, 4, 1, 0);
        });
    };
    VException* same = uncaught([&] { call(catcher("rethrows", true)); });
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->trace().size(), 4u);  // deep x3 and the catcher at its call
    EXPECT_EQ(std::string(same->trace()[0]->functionName()->view()), "deep");
    VException* fresh = uncaught([&] { call(catcher("throwsValue", false)); });
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->trace().size(), 1u);
    EXPECT_EQ(fresh->trace()[0]->lineNumber(), 11);
    EXPECT_EQ(text(fresh->value()), "boom");
    expectIdle();
}

// A native that throws, a native that calls back into QZP while the stack
// grows, and one that adds globals to the running module.
class NativeCallTest : public VirtualMachineTest {
protected:
    void SetUp() override {
        NativeTableBuilder(mainModule())
            .function("failing",
                      [](VNativeFunction&, Value*, uint32_t) -> Value {
                          throw KernelError(QZ_ERROR_MODELER, "native failure");
                      })
            .function("reenter",
                      [](VNativeFunction& self, Value* args, uint32_t n) -> Value {
                          // args[0] is a function, called with args[1]; then the
                          // receiver and every argument are read again.
                          Value result;
                          // The slot before args + 1 is args[0], so the function value itself sits
                          // where the callee looks for a receiver. The functions used with this
                          // native never read slot 0, so it does not matter to them.
                          self.runtime().machine().callFunction(result, args[0], args + 1, 1);
                          // The called function's result is not part of the answer, so its
                          // reference is given up here.
                          result.release();
                          // This read and the loop below come after the nested call on purpose. If
                          // growing the stack freed the storage that args points into, they would
                          // read stale memory.
                          std::string seen = std::string(args[-1].typeName());
                          for (uint32_t k = 1; k < n; ++k) {
                              AutoRef<VString> s(args[k].toString(self.runtime()));
                              seen += " " + std::string(s->view());
                          }
                          return Value::object(VString::make(self.runtime(), seen));
                      })
            .function("addGlobals", [](VNativeFunction& self, Value*, uint32_t) -> Value {
                VModule& main = *self.runtime().mainModule();
                for (int k = 0; k < 5000; ++k) {
                    main.storeGlobal(self.runtime().intern("added" + std::to_string(k)), Value::integer(k));
                }
                return Value();
            });
    }
};

TEST_F(NativeCallTest, NativeErrorsCarryANativeTraceElement) {
    uint32_t failing = global("failing");
    VUserFunction* caller = function("caller", 0, 1, [&](Assembler& w) {
        // The two pushes carry different lines, so the trace has to use the line of the call, 7,
        // and not the line where the function begins.
        w.line(6)(OP_PUSH_NIL).line(7)(OP_GLOBAL_NIL_PUSH, failing)(OP_CALL, 0)(OP_RETURN);
    });
    // Catches the exception directly because the trace is needed as well as the message. FAIL()
    // ends the test if the native's error gets lost.
    try {
        call(caller);
        FAIL();
    } catch (const UncaughtException& e) {
        EXPECT_STREQ(e.what(), "native failure");
        AutoRef<VString> trace(e.exception()->traceText());
        EXPECT_EQ(trace->view(),
                  "    at function failing (native function)\n    at function caller (file: t.qzp, line: 7)\n");
        // A native has no source position, so its element carries -1 and a fixed text in place of
        // a line and a file.
        EXPECT_EQ(e.exception()->trace()[0]->lineNumber(), -1);
        EXPECT_EQ(e.exception()->trace()[0]->fileName()->view(), "(unknown)");
    }
    expectIdle();
}

TEST_F(NativeCallTest, ArgumentsStayReadableWhileTheStackGrows) {
    uint32_t self = global("total");
    function("total", 1, 2, [&](Assembler& w) {
        w(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 0)(OP_EQ)(OP_BRANCH_TRUE, 6)(OP_PUSH_INT, 0)(OP_RETURN);
        w(OP_LOCAL_PUSH, 1)(OP_GLOBAL_NIL_PUSH, self)(OP_LOCAL_PUSH, 1)(OP_PUSH_INT, 1)(OP_SUB)(OP_CALL, 1);
        w(OP_ADD)(OP_RETURN);
    });
    uint32_t reenter = global("reenter");
    uint32_t a = constant(str("first"));
    uint32_t b = constant(str("second"));
    VUserFunction* caller = function("caller", 0, 1, [&](Assembler& w) {
        // The receiver is pushed explicitly as the string first, instead of the usual nil, so that
        // its type shows up in the result. The four arguments are the function, 20000, first and
        // second; the function itself is skipped when the text is built.
        w(OP_GLOBAL_PUSH, reenter)(OP_PUSH_VALUE, a)(OP_GLOBAL_PUSH, self)(OP_PUSH_INT, 20000);
        w(OP_PUSH_VALUE, a)(OP_PUSH_VALUE, b)(OP_CALL, 4)(OP_RETURN);
    });
    // total(20000) needs at least two slots for each of its 20001 frames, far beyond the 8192
    // values at which the stack has to grow.
    EXPECT_EQ(text(call(caller)), "string 20000 first second");
    expectIdle();
}

TEST_F(NativeCallTest, ReentryIsBounded) {
    // f() calls reenter(f, 0), which calls f again, without end.
    uint32_t reenter = global("reenter");
    uint32_t self = global("endless");
    VUserFunction* endless = function("endless", 1, 2, [&](Assembler& w) {
        // Every round passes through a native, so it uses C++ stack as well as the machine's own.
        // A separate bound of 200 ends this long before a million values are reached.
        w(OP_GLOBAL_NIL_PUSH, reenter)(OP_GLOBAL_PUSH, self)(OP_PUSH_INT, 0)(OP_CALL, 2)(OP_RETURN);
    });
    EXPECT_EQ(errorOf([&] { call(endless, {i(0)}); }),
              "Too many nested calls between native code and QZP functions (at most 200).");
    // All nested levels, native and bytecode, must have been unwound by the one error.
    expectIdle();
}

TEST_F(NativeCallTest, GlobalsAddedWhileRunningAreSeen) {
    uint32_t addGlobals = global("addGlobals");
    uint32_t g = global("late");
    VUserFunction* f = function("grows", 0, 1, [&](Assembler& w) {
        // The global is written before 5000 others are added to the running module and read after
        // it. The read and the second write must both find the current storage rather than an
        // address remembered from before.
        w(OP_PUSH_INT, 31)(OP_GLOBAL_ASSG, g)(OP_GLOBAL_NIL_PUSH, addGlobals)(OP_CALL, 0)(OP_POP);
        // The 31 is already on the stack when 11 is stored, so the function returns the old value
        // while the global ends up with the new one.
        w(OP_GLOBAL_PUSH, g)(OP_PUSH_INT, 11)(OP_GLOBAL_ASSG, g)(OP_RETURN);
    });
    EXPECT_EQ(call(f).i, 31);
    EXPECT_EQ(mainModule().globalValue(g).i, 11);
    expectIdle();
}

TEST_F(NativeCallTest, CallNativeFunctionFromNativeCode) {
    Value failing = mainModule().globalValue(global("failing"));
    // The first element is the receiver slot, so the calls below pass args + 1 with a count of 1.
    Value args[2] = {Value(), i(1)};
    Value result;
    EXPECT_EQ(errorOf([&] { vm.callNativeFunction(result, failing.as<VNativeFunction>(), args + 1, 1); }),
              "native failure");
    expectIdle();
    Value notCallable = i(3);
    // Calling from C++ checks for a callable value too and gives the same text as OP_CALL does.
    EXPECT_EQ(errorOf([&] { vm.callFunction(result, notCallable, args + 1, 1); }),
              "Cannot call function on type 'int'. Maybe, the function does not exist or the name is wrong ?");
}

}  // namespace
}  // namespace tarvek::qzp

namespace tarvek::qzp {
namespace {

// Checks that the lock counts how often its owner has taken it and lets another thread in only
// after the last unlock.
TEST(InterpreterLockTest, OwnerReentersOthersWait) {
    InterpreterLock lock;
    int shared = 0;
    lock.lock();
    lock.lock();  // the owner takes it again
    std::thread other([&] {
        lock.lock();
        shared = 2;
        lock.unlock();
    });
    // Gives the other thread time to reach its lock() while this one holds the lock. If that
    // thread starts late the test still passes; it then just proves less.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    shared = 1;
    lock.unlock();
    // One of two holds is left, so the other thread cannot have written its 2 yet. This also keeps
    // the plain int free of concurrent access: it is read here under the lock and, at the end,
    // after join().
    EXPECT_EQ(shared, 1);  // still held once
    lock.unlock();
    other.join();
    EXPECT_EQ(shared, 2);
}

}  // namespace
}  // namespace tarvek::qzp
