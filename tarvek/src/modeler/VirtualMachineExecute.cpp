// The dispatch loop of the virtual machine and the out-of-line parts of its
// instructions. The loop keeps pc, the register base, the stack top and the
// constants in locals; SAVE() stores them before anything that can fail or
// call out (type operations, natives, allocation of QZP objects), and
// RELOAD() reads them back, since the value stack may have moved meanwhile.

#include <algorithm>
#include <string>

#include "kernel/KernelError.h"
#include "kernel/NumberText.h"
#include "kernel/Numeric.h"
#include "modeler/OperandNames.h"
#include "modeler/VEnum.h"
#include "modeler/VRange.h"
#include "modeler/VirtualMachine.h"
#include "modules/CoreModule.h"

namespace tarvek::qzp {

namespace {

// A value read as its two words. The fast arithmetic paths write a result's
// number word alone; a 16-byte load of that cell right after cannot take its
// data from the pending store and waits for it to retire (a store-forwarding
// stall that cost a third of a loop's time). The empty asm keeps the two loads
// from being merged into one.
inline Value wordwise(const Value& v) {
    Value copy;
    copy.i = v.i;
    uint64_t tag = v.tag;
    asm("" : "+r"(tag));
    copy.tag = tag;
    return copy;
}

// Gives the operator's text for the message of throwOperatorError; an opcode that is not a binary
// operator comes out as "?".
const char* operatorSymbol(Opcode op) {
    switch (op) {
        case OP_AND:
            return "&&";
        case OP_OR:
            return "||";
        case OP_ADD:
            return "+";
        case OP_SUB:
            return "-";
        case OP_MUL:
            return "*";
        case OP_DIV:
            return "/";
        case OP_MOD:
            return "%";
        case OP_LT:
            return "<";
        case OP_GT:
            return ">";
        case OP_LEQ:
            return "<=";
        case OP_GEQ:
            return ">=";
        case OP_EQ:
            return "==";
        case OP_NEQ:
            return "!=";
        default:
            return "?";
    }
}

// The type operation of a binary operator.
bool applyType(Type* type, Opcode op, const Value& a, const Value& b, Value& out) {
    // The operands keep their left and right places whichever type is asked, so a type may be
    // called with its own value in b. False means that the type refuses the pair; binaryOperator
    // then asks the other operand's type or raises the error.
    switch (op) {
        case OP_AND:
            return type->logicalAnd(a, b, out);
        case OP_OR:
            return type->logicalOr(a, b, out);
        case OP_ADD:
            return type->plus(a, b, out);
        case OP_SUB:
            return type->minus(a, b, out);
        case OP_MUL:
            return type->multiply(a, b, out);
        case OP_DIV:
            return type->divide(a, b, out);
        case OP_MOD:
            return type->modulo(a, b, out);
        case OP_LT:
            return type->lessThan(a, b, out);
        case OP_GT:
            return type->greaterThan(a, b, out);
        case OP_LEQ:
            return type->lessOrEqual(a, b, out);
        case OP_GEQ:
            return type->greaterOrEqual(a, b, out);
        case OP_EQ:
            return type->equals(a, b, out);
        case OP_NEQ:
            return type->notEquals(a, b, out);
        default:
            return false;
    }
}

}  // namespace

std::string VirtualMachine::nilOperandsNote(std::initializer_list<const Value*> operands) const {
    return operandsNote(operands, false);
}

std::string VirtualMachine::operandsNote(std::initializer_list<const Value*> operands, bool doubles) const {
    // runningCode() casts function_ to a user function without a check, so the type is tested
    // first; while a native function runs there is no bytecode to take names from, and the note
    // stays empty.
    if (!pc_ || !function_ || function_->type() != registry_->core().userFunctionType()) return {};
    const CodeBlock& code = *runningCode();
    const auto position = static_cast<uint32_t>(pc_ - code.instructions.data());
    if (position >= code.instructions.size()) return {};
    // Only the instruction that took these operands may name them.
    const Opcode op = opcodeOf(code.instructions[position]);
    const bool fused = op == OP_LOCAL_ADD_INT || op == OP_LOCAL_SUB_INT || op == OP_LOCAL_ADD_LOCAL;
    // The opcode is compared with kOpcodeCount before it indexes kOpcodeInfo. A normal instruction
    // must pop exactly as many values as there are operands: two operands reported during an
    // instruction that pops one give no note. The fused updates are let through because their
    // operands come from registers and not from the stack.
    if (!fused && (op >= kOpcodeCount || kOpcodeInfo[op].pops != static_cast<int>(operands.size()))) return {};
    OperandNames names(code, *function_->module(), *this);
    std::vector<std::string> found;
    std::vector<std::string> doubleNotes;
    uint32_t index = 0;
    for (const Value* v : operands) {
        // An operand is nil or a double but not both, so a name moved into the first list is not
        // added to the second as well.
        if (v->isNil() || (doubles && v->isDouble())) {
            std::string name = names.operandName(position, index);
            if (!name.empty() && v->isNil()) found.push_back(std::move(name));
            if (!name.empty() && v->isDouble()) doubleNotes.push_back(name + " is the double " + formatDoubleText(v->d));
        }
        // Counts the operands that are passed over too, since operandName expects the operand's
        // place within the instruction and not its place among the reported ones.
        ++index;
    }
    // Once a double is named, everything goes into one list with the doubles first: n = 2.5 with m
    // nil gives " (variable 'n' is the double 2.5, variable 'm' is nil)".
    if (!doubleNotes.empty()) {
        for (std::string& nil : found) doubleNotes.push_back(nil + " is nil");
        std::string note = " (" + doubleNotes[0];
        for (size_t i = 1; i < doubleNotes.size(); ++i) note += ", " + doubleNotes[i];
        return note + ")";
    }
    if (found.empty()) return {};
    if (found.size() == 1) return " (" + found[0] + " is nil)";
    // "variable 'a'" and "variable 'b'" read "variables 'a' and 'b'" (not
    // so the names of elements, "variable 'a' at key 1").
    const size_t space = found[0].find(' ');
    // A plain name holds exactly one space. For "variable 'a'" and "variable 'b'" that space is at
    // 8, the first 9 characters agree, and the pieces "variable", "s", " 'a'", " and " and "'b'"
    // join up. Names with different first words take the general form at the end.
    auto plain = [](const std::string& name) { return std::count(name.begin(), name.end(), ' ') == 1; };
    if (plain(found[0]) && plain(found[1]) && found[1].compare(0, space + 1, found[0], 0, space + 1) == 0) {
        return " (" + found[0].substr(0, space) + "s" + found[0].substr(space) + " and " + found[1].substr(space + 1) +
               " are nil)";
    }
    return " (" + found[0] + " and " + found[1] + " are nil)";
}

std::string VirtualMachine::calleeNote() const {
    if (!pc_ || !function_ || function_->type() != registry_->core().userFunctionType()) return {};
    const CodeBlock& code = *runningCode();
    const auto position = static_cast<uint32_t>(pc_ - code.instructions.data());
    if (position >= code.instructions.size()) return {};
    const OperandNames names(code, *function_->module(), *this);
    std::string name;
    // Both cases count the slot from the top of the stack, 1 being the topmost. A call with 2
    // arguments has its callee in slot 4, below the receiver and the arguments.
    if (opcodeOf(code.instructions[position]) == OP_CALL) {
        // The callee lies below the receiver and the arguments.
        name = names.slotName(position, operandOf(code.instructions[position]) + 2);
    } else if (opcodeOf(code.instructions[position]) == OP_CALL_VARIADIC && !records_.empty() &&
               records_.back().function == function_) {
        // The loops of the arguments lie between the callee and the call: the
        // callee and its receiver were pushed just before the call's record.
        name = names.slotName(records_.back().position, 2);
    }
    return name.empty() ? std::string() : " (" + name + ")";
}

void VirtualMachine::throwOperatorError(const char* symbol, const Value& left, const Value& right) {
    throwError(std::string("Cannot apply '") + symbol + "' operator to types '" + left.typeName() + "' and '" +
               right.typeName() + "'." + nilOperandsNote({&left, &right}));
}

void VirtualMachine::throwUnaryError(const char* symbol, const Value& operand) {
    throwError(std::string("Cannot apply '") + symbol + "' operator on type '" + operand.typeName() + "'." +
               nilOperandsNote({&operand}));
}

void VirtualMachine::branchError(const Value& v) {
    throwError(std::string("Cannot use a branch instruction with type '") + v.typeName() +
               "'. A boolean is required.");
}

namespace {

// Two numbers: computed here; false for a pair the operator refuses.
bool numericBinary(VirtualMachine& vm, Opcode op, const Value& a, const Value& b, Value& out) {
    // The result depends on the kinds as well as on the numbers: two ints stay ints where the
    // operator allows it, and one double turns both sides into doubles. No counts are touched,
    // since numbers have none.
    bool ints = a.isInt() && b.isInt();
    switch (op) {
        case OP_AND:
        case OP_OR:
            // Booleans are ints holding 0 or 1, so the bitwise operators on the number words give
            // the logical result, as 1 & 0 gives 0. Both operands were evaluated before this
            // point; there is no short circuit here.
            if (!ints || !a.isBoolean() || !b.isBoolean()) return false;
            out = Value::boolean(op == OP_AND ? (a.i & b.i) : (a.i | b.i));
            return true;
        case OP_ADD:
            // 2 + 3 gives the int 5, while 2 + 0.5 converts the 2 and gives the double 2.5.
            out = ints ? Value::integer(wrappingAdd(a.i, b.i)) : Value::real(a.toDouble() + b.toDouble());
            return true;
        case OP_SUB:
            out = ints ? Value::integer(wrappingSub(a.i, b.i)) : Value::real(a.toDouble() - b.toDouble());
            return true;
        case OP_MUL:
            out = ints ? Value::integer(wrappingMul(a.i, b.i)) : Value::real(a.toDouble() * b.toDouble());
            return true;
        case OP_DIV:
            // Division yields a double even for two ints, so 7 / 2 is 3.5. A zero divisor raises
            // no error here, unlike with %.
            out = Value::real(a.toDouble() / b.toDouble());
            return true;
        case OP_MOD:
            if (!ints) return false;
            // The test must come before the remainder, which is undefined in C++ for a zero
            // divisor. The result takes the sign of the left operand: -7 % 3 is -1.
            if (b.i == 0) vm.throwError("Division by zero");
            // The remainder by -1 is 0; INT64_MIN % -1 would trap.
            out = Value::integer(b.i == -1 ? 0 : a.i % b.i);
            return true;
        case OP_LT:
            // Two ints compare exactly; as soon as one side is a double, both go through the
            // tolerant comparison. The other orderings and the equality tests follow the same
            // split.
            out = Value::boolean(ints ? a.i < b.i : tolerantLt(a.toDouble(), b.toDouble()));
            return true;
        case OP_GT:
            out = Value::boolean(ints ? a.i > b.i : tolerantGt(a.toDouble(), b.toDouble()));
            return true;
        case OP_LEQ:
            out = Value::boolean(ints ? a.i <= b.i : tolerantLeq(a.toDouble(), b.toDouble()));
            return true;
        case OP_GEQ:
            out = Value::boolean(ints ? a.i >= b.i : tolerantGeq(a.toDouble(), b.toDouble()));
            return true;
        case OP_EQ:
            out = Value::boolean(ints ? a.i == b.i : approxEqual(a.toDouble(), b.toDouble(), kTolerance));
            return true;
        case OP_NEQ:
            out = Value::boolean(ints ? a.i != b.i : !approxEqual(a.toDouble(), b.toDouble(), kTolerance));
            return true;
        default:
            return false;
    }
}

}  // namespace

void VirtualMachine::binaryOperator(Opcode op) {
    // The operands are copied out of the stack but stay on it, with their counts, until the result
    // is known. A type operation may call back into the machine and move the stack, so no pointer
    // taken before it may be used after it.
    Value* top = stack_.top();
    const Value a = top[-2];
    const Value b = top[-1];
    Value out;
    bool handled = false;
    if (a.isNumber() && b.isNumber()) {
        handled = numericBinary(*this, op, a, b, out);
    } else if ((op == OP_EQ || op == OP_NEQ) && (a.isNil() || b.isNil())) {
        // Nil equals only nil, and no type is asked: nil == nil is true and nil == 3 is false.
        // With any other operator a nil operand matches none of the branches and ends in the
        // error.
        bool equal = a.isNil() && b.isNil();
        out = Value::boolean(op == OP_EQ ? equal : !equal);
        handled = true;
    } else if (a.isReference() && !b.isNil()) {
        // The left operand's type is asked first and the right one's only when the left refuses.
        // With a number on the left, only the right operand's type can answer.
        handled = applyType(a.type(), op, a, b, out);
        if (!handled && b.isReference()) handled = applyType(b.type(), op, a, b, out);
    } else if (b.isReference() && a.isNumber()) {
        handled = applyType(b.type(), op, a, b, out);
    }
    if (!handled) throwOperatorError(operatorSymbol(op), a, b);
    // The result may be one of the operands or be kept alive by one, so it gets its own count
    // before the operands lose theirs.
    out.retain();
    // Read again because the type operation may have moved the stack. Two values become one: the
    // result replaces the left operand and the top drops by one.
    top = stack_.top();
    top[-2] = out;
    stack_.setTop(top - 1);
    a.release();
    b.release();
}

void VirtualMachine::unaryOperator(Opcode op) {
    Value& slot = stack_.top()[-1];
    const Value v = slot;
    Value out;
    bool handled = false;
    switch (op) {
        case OP_POS:
            // A number is already its own result, so the slot is left as it is. The number cases
            // of the other operators also return early after changing only the slot's number word.
            if (v.isNumber()) return;
            handled = v.isReference() && v.type()->unaryPlus(v, out);
            if (!handled) throwUnaryError("+", v);
            break;
        case OP_NEG:
            if (v.isInt()) {
                slot.i = wrappingNeg(v.i);
                return;
            }
            if (v.isDouble()) {
                slot.d = -v.d;
                return;
            }
            handled = v.isReference() && v.type()->unaryMinus(v, out);
            if (!handled) throwUnaryError("-", v);
            break;
        default:
            // The dispatch loop sends only OP_NOT here besides the two above. 1 - v.i swaps the
            // two booleans: 1 becomes 0 and 0 becomes 1.
            if (v.isBoolean()) {
                slot.i = 1 - v.i;
                return;
            }
            handled = v.isReference() && v.type()->logicalNot(v, out);
            if (!handled) throwUnaryError("!", v);
            break;
    }
    out.retain();
    // Written through a fresh stack_.top() and not through slot, which may refer to the old
    // storage after the type operation has called out.
    stack_.top()[-1] = out;
    v.release();
}

void VirtualMachine::ternaryOperator() {
    Value* top = stack_.top();
    // The condition was pushed last, after both alternatives, so both of them have been evaluated
    // whichever is chosen.
    const Value whenTrue = top[-3];
    const Value whenFalse = top[-2];
    const Value condition = top[-1];
    Value out;
    bool handled = false;
    // A boolean picks one of the two values directly; a condition that is an object lets its type
    // build the result from both, and any other condition is an error.
    if (condition.isBoolean()) {
        out = condition.i ? whenTrue : whenFalse;
        handled = true;
    } else if (condition.isReference()) {
        handled = condition.type()->ternary(condition, whenTrue, whenFalse, out);
    }
    if (!handled) {
        throwError(std::string("Cannot apply '?:' operator to types '") + condition.typeName() + "', '" +
                   whenTrue.typeName() + "' and '" + whenFalse.typeName() + "'.");
    }
    // With a boolean condition, out is one of the two alternatives without a count of its own.
    // Retaining it first keeps it alive when all three operands are released below.
    out.retain();
    top = stack_.top();
    top[-3] = out;
    stack_.setTop(top - 2);
    whenTrue.release();
    whenFalse.release();
    condition.release();
}

void VirtualMachine::isOperator() {
    Value* top = stack_.top();
    const Value v = top[-2];
    const Value t = top[-1];
    auto fail = [&] {
        throwError(std::string("Cannot apply 'is' operator to types '") + v.typeName() + "' and '" + t.typeName() +
                   "'. A valid type is expected on the right side of the expression.");
    };
    // The right side must be a reference whatever the left side is. That it is a type is tested
    // only when the left side is a reference as well; for a number or nil on the left the answer
    // is false without looking further.
    if (!t.isReference()) fail();
    bool result = false;
    if (v.isReference()) {
        if (t.type() != registry_->rootType()) fail();
        result = v.type()->refines(t.as<Type>());
    }
    // Both slots are dealt with before the releases, so the stack does not refer to a value whose
    // count may just have reached zero.
    top[-2] = Value::boolean(result);
    stack_.setTop(top - 1);
    v.release();
    t.release();
}

void VirtualMachine::typeofOperator() {
    Value& slot = stack_.top()[-1];
    const Value v = slot;
    if (!v.isReference()) {
        throwError(std::string("Cannot apply 'typeof' operator to type '") + v.typeName() + "'.");
    }
    // The type replaces the value in the slot and gets its count before v is released, as the
    // release may destroy v.
    slot = Value::object(v.type());
    slot.retain();
    v.release();
}

void VirtualMachine::modifyStatement(uint32_t modifier) {
    static const char* const kNames[] = {"minimize", "maximize", "constraint"};
    const Value v = stack_.top()[-1];
    AutoValue node(v);
    // A plain number has no type that could take part in a model, so the solver module wraps it in
    // an expression first. Without that module, or when it refuses, node becomes nil and the error
    // below is raised; the message names v, the value the program gave, and not the expression.
    if (v.isNumber()) {
        Value expression;
        VModule* solver = registry_->solver();
        node = (solver && solver->toModelExpression(v, expression)) ? expression : Value();
    }
    if (!node->isReference() || !node->type()->modify(static_cast<int>(modifier), node.get())) {
        // The modifier is the index into kNames: 0 reads "minimize" and 2 reads "constraint". The
        // bound is tested here because the number comes straight from the instruction's operand.
        throwUnaryError(modifier < 3 ? kNames[modifier] : "(unknown)", v);
    }
    stack_.setTop(stack_.top() - 1);
    v.release();
}

AutoValue VirtualMachine::convertForStore(const Value& v, bool link) {
    Value out;
    bool handled;
    // A link accepts numbers, through the solver module, and references whose type allows it; nil
    // is refused. An assignment stores numbers and nil unchanged and lets a reference's type
    // decide what is stored, which may be another value than v.
    if (link) {
        if (v.isNumber()) {
            VModule* solver = registry_->solver();
            handled = solver && solver->toModelExpression(v, out);
        } else {
            handled = v.isReference() && v.type()->link(v, out);
        }
    } else if (v.isReference()) {
        handled = v.type()->assign(v, out);
    } else {
        out = v;
        handled = true;
    }
    if (!handled) throwStoreError(v, link);
    // The type operations hand back out without a count for the caller. The AutoValue holds one of
    // its own, which assignVariable passes on to the variable with take().
    return AutoValue(out);
}

void VirtualMachine::assignVariable(bool global, uint32_t index, bool link) {
    const Value v = stack_.top()[-1];
    AutoValue converted = convertForStore(v, link);
    // The slot is looked up only after the conversion, which may call out and move the stack; a
    // reference taken earlier could point into the old storage.
    Value& slot = global ? module_->globalData()[index] : stack_.data()[base_ + index];
    Value old = slot;
    // The new value is in place and the stack popped before anything is released, so the
    // destruction of the old value never finds the variable still pointing at it.
    slot = converted.take();
    stack_.setTop(stack_.top() - 1);
    old.release();
    v.release();
}

void VirtualMachine::indexManip(bool global, uint32_t index) {
    Value& slot = global ? module_->globalData()[index] : stack_.data()[base_ + index];
    // Any reference stays, whether it is a map or not; a type that does not take the key refuses
    // it later in keyedStore. A number is replaced: after x = 5, an x prepared for a keyed store
    // holds an empty map and the 5 is gone.
    if (slot.isReference()) return;
    Value map = Value::object(new VMap(registry_->mapType()));
    map.retain();
    slot = map;  // nil, an int or a double: nothing to release
}

void VirtualMachine::keyedStore(uint32_t word, bool link) {
    uint32_t n = keyCountOf(word);
    uint32_t mask = keyMaskOf(word);
    // The stack holds the n keys, then the value, then the container on top. The value is
    // converted once, before the first key is followed, so a value that cannot be stored fails
    // before any container is touched.
    const Value v = stack_.top()[-2];
    auto fail = [&] { throwStoreError(v, link); };
    if (n == 0) fail();
    AutoValue converted = convertForStore(v, link);
    // Holds a count on the container reached so far, so that it stays alive while the next key is
    // looked up in it.
    AutoValue current(stack_.top()[-1]);
    for (uint32_t k = 0; k < n; ++k) {
        // Type operations may call out and move the stack: read keys afresh.
        Value key = stack_.top()[-2 - static_cast<int64_t>(n) + k];
        // Bit k of the mask tells whether key k is a member name or an index. For m[1].x = 5 there
        // are two keys and the mask is 2: key 0 is an index, key 1 a member. The mask covers the
        // first 16 keys; later ones count as indexes.
        bool member = k < 16 && ((mask >> k) & 1);
        if (!current->isReference()) fail();
        Type* type = current->type();
        bool handled;
        // Every key but the last only leads to the next container, through the ForUpdate variants;
        // the last one stores. In m[1].x = 5 the element m[1] is fetched first and x is then set
        // in it.
        if (k + 1 < n) {
            Value out;
            handled = member ? type->memberGetForUpdate(current.get(), key, out)
                             : type->indexGetForUpdate(current.get(), key, out);
            if (handled) current = out;
        } else {
            handled = member ? type->memberSet(current.get(), key, converted.get())
                             : type->indexSet(current.get(), key, converted.get());
        }
        if (!handled) fail();
    }
    Value* top = stack_.top();
    // The keys, the value and the container go together: with 2 keys, 4 values. The top is lowered
    // first and the releases follow, reading the slots above it.
    Value* first = top - 2 - n;
    stack_.setTop(first);
    for (Value* p = first; p < top; ++p) p->release();
}

void VirtualMachine::indexGet() {
    Value* top = stack_.top();
    const Value container = top[-2];
    const Value key = top[-1];
    Value out;
    // A container that is no reference and a type that refuses the key end in the same error,
    // raised while both values are still on the stack.
    if (!container.isReference() || !container.type()->indexGet(container, key, out)) {
        throwOperatorError("[]", container, key);
    }
    out.retain();
    top = stack_.top();
    top[-2] = out;
    stack_.setTop(top - 1);
    container.release();
    key.release();
}

void VirtualMachine::memberGet(uint32_t constant, bool keepObject) {
    const Value object = stack_.top()[-1];
    const Value name = constants_[constant];
    Value out;
    if (!object.isReference() || !object.type()->memberGet(object, name, out)) {
        // A member name is normally a string and is quoted in the message; a constant of another
        // type gets the general operator message.
        if (name.hasType(registry_->stringType())) {
            throwError(std::string("Value of type '") + object.typeName() + "' has no member '" +
                       std::string(name.as<VString>()->view()) + "'." + nilOperandsNote({&object}));
        }
        throwOperatorError(".", object, name);
    }
    out.retain();
    // The member takes the object's slot and the object goes on top of it, so the count it had in
    // the old slot now belongs to the new one and neither retain nor release is needed.
    if (keepObject) {
        stack_.top()[-1] = out;
        stack_.push(object);  // the object's count moves up
    } else {
        stack_.top()[-1] = out;
        object.release();
    }
}

void VirtualMachine::createLambda(uint32_t codeIndex, uint32_t nbUpvalues) {
    CodeBlock* code = registry_->codeBlock(codeIndex);
    // The bytecode and the code block must agree on the number of captured values, because the
    // function is built from exactly that many slots below the top. The check runs before the
    // stack is changed.
    if (nbUpvalues != code->nbUpvalues) {
        throw kernelError(QZ_ERROR_INTERNAL, "A lambda captures ", nbUpvalues, " values but its code block expects ",
                          code->nbUpvalues, ".");
    }
    Value* first = stack_.top() - nbUpvalues;
    Value lambda = Value::object(new VUserFunction(*function_->module(), code, first));
    lambda.retain();
    // The constructor reads the captured values from the stack, so they may be released only after
    // it has run.
    for (Value* p = first; p < stack_.top(); ++p) p->release();
    stack_.setTop(first);
    stack_.push(lambda);
}

void VirtualMachine::callSlow(uint32_t nbArgs) {
    Value* callee = stack_.top() - nbArgs - 2;
    if (callee->callKind() != kNativeCall) throwCallError(*callee);
    auto* function = callee->as<VNativeFunction>();
    // Kept as an index and not as a pointer, because the stack may move while the native runs. The
    // base is the receiver's slot, so the callee lies at base - 1 and the arguments start at base
    // + 1.
    auto base = static_cast<uint32_t>(callee + 1 - stack_.data());
    enterNativeFrame(function, base);
    Value result = function->invoke(stack_.data() + base + 1, nbArgs);
    // The result may be one of the arguments or the receiver. It gets its count before leaveFrame
    // drops the values of the call.
    result.retain();
    leaveFrame();
    stack_.push(result);
}

void VirtualMachine::callVariadic() {
    const Value callee = stack_.top()[-1];
    if (callee.callKind() == kUserCall) {
        throwError("Cannot call this function with a variable number of arguments. "
                   "The given function does not support it.");
    }
    if (callee.callKind() != kNativeCall) throwCallError(callee);
    if (records_.empty()) throw KernelError(QZ_ERROR_INTERNAL, "A variadic call without an open compositor record.");
    // The values from start upward belong to this call: the receiver first, then the arguments.
    // With start 4 and 7 values in all, the receiver is value 4 and the count below is 7 - 4 - 1 =
    // 2 arguments. Values below start belong to enclosing calls still being built.
    size_t start = records_.back().start;
    if (compositorValues_.size() == start) compositorValues_.push(Value());  // no receiver was pushed
    auto* function = callee.as<VNativeFunction>();
    // The arguments live in compositorValues_, so the frame starts empty at the stack's top,
    // directly above the callee.
    enterNativeFrame(function, static_cast<uint32_t>(stack_.size()));
    auto count = static_cast<uint32_t>(compositorValues_.size() - start - 1);
    Value result = function->invoke(compositorValues_.data() + start + 1, count);
    // Counted before the frame and the record are closed, since the result may be one of the
    // values they hold. Only the innermost record is closed; those of enclosing calls stay open.
    result.retain();
    leaveFrame();
    closeRecords(records_.size() - 1);
    stack_.push(result);
}

void VirtualMachine::makeRange() {
    Value* top = stack_.top();
    const Value a = top[-2];
    const Value b = top[-1];
    Value out;
    bool handled = false;
    if (a.isInt() && b.isInt()) {
        out = Value::object(new VRange(registry_->core().rangeType(), a.i, b.i));
        handled = true;
    } else if (a.isReference() && !b.isNil()) {
        // The types are asked in the same order as in binaryOperator: the left one first, then the
        // right one if the left refuses.
        handled = a.type()->rangeTo(a, b, out);
        if (!handled && b.isReference()) handled = b.type()->rangeTo(a, b, out);
    } else if (b.isReference() && a.isNumber()) {
        handled = b.type()->rangeTo(a, b, out);
    }
    if (!handled) {
        // A range is of integers: a double bound is named with its value.
        throwError(std::string("Cannot apply '..' operator to types '") + a.typeName() + "' and '" + b.typeName() +
                   "'." + operandsNote({&a, &b}, true));
    }
    out.retain();
    top = stack_.top();
    top[-2] = out;
    stack_.setTop(top - 1);
    a.release();
    b.release();
}

void VirtualMachine::makeIterator() {
    const Value v = stack_.top()[-1];
    Value out;
    if (!v.isReference() || !v.type()->makeIterator(v, out)) {
        throwError(std::string("Value of type '") + v.typeName() + "' is not iterable");
    }
    out.retain();
    // The iterator takes the place of the value it walks over and stays on top of the stack
    // between passes; the step that finds it exhausted pops it.
    stack_.top()[-1] = out;
    v.release();
}

bool VirtualMachine::forStep(uint32_t reg, bool pair) {
    Value iterator = stack_.top()[-1];
    auto* it = iterator.as<VIterator>();
    // The register addresses are computed only after next(), which may call out and move the
    // stack.
    if (!it->next()) {
        stack_.setTop(stack_.top() - 1);
        iterator.release();
        return false;
    }
    Value* registers = stack_.data() + base_;
    // The new value is retained before the old one is released, because both may be the same
    // object, held by this register alone.
    auto store = [](Value& slot, const Value& v) {
        v.retain();
        Value old = slot;
        slot = v;
        old.release();
    };
    // The key goes into register reg and the value into the one after it, so the two loop
    // variables must be neighbours.
    if (pair) {
        store(registers[reg], it->key());
        store(registers[reg + 1], it->value());
    } else {
        store(registers[reg], it->value());
    }
    return true;
}

void VirtualMachine::localUpdate(Opcode op, uint32_t reg, Value operand) {
    // The operand arrives by value because OP_LOCAL_ADD_LOCAL passes a register, and this reserve
    // may move the registers. A register holding 2.5 with operand 1 pushes both, binaryOperator
    // leaves 3.5 and assignVariable pops it into the register, so the stack ends at its old
    // height.
    stack_.reserve(2);
    releaseRetiredStorage();
    Value current = stack_.data()[base_ + reg];
    current.retain();
    operand.retain();
    stack_.push(current);
    stack_.push(operand);
    binaryOperator(op);
    assignVariable(false, reg, false);
}

void VirtualMachine::mapSet() {
    Value* top = stack_.top();
    // Works on map, key and value, topmost last, and leaves the map on the stack, so that the next
    // pair can be added to the same one.
    top[-3].checkType(registry_->mapType());
    top[-3].as<VMap>()->set(top[-2], top[-1]);
    top[-2].release();
    top[-1].release();
    stack_.setTop(top - 2);
}

void VirtualMachine::mapAdd() {
    Value* top = stack_.top();
    top[-2].checkType(registry_->mapType());
    top[-2].as<VMap>()->add(top[-1]);
    top[-1].release();
    stack_.setTop(top - 1);
}

// ---------------------------------------------------------------------------
// The dispatch loop

void VirtualMachine::execute() {
    if (!pc_) return;
    // Holds label addresses, an extension of GCC and Clang, in the order of QZP_OPCODES. The low
    // byte of a word indexes it directly, so the bytecode may contain only opcodes below
    // kOpcodeCount.
    static void* const kDispatch[kOpcodeCount] = {
#define QZP_DISPATCH_LABEL(name, words, format, pops, pushes) &&L_##name,
        QZP_OPCODES(QZP_DISPATCH_LABEL)
#undef QZP_DISPATCH_LABEL
    };
    Type* const rangeIteratorType = registry_->core().rangeIteratorType();
    const uint32_t* pc;
    const uint32_t* code;
    Value* regs;
    Value* sp;
    const Value* consts;
    uint32_t word;

#define SAVE() (pc_ = pc, stack_.setTop(sp))
#define RELOAD() (regs = stack_.data() + base_, sp = stack_.top(), consts = constants_.data())
// Needed whenever function_ changes, as jump targets count from the running function's own first
// instruction; RELOAD alone is enough when only the stack may have moved.
#define LOAD_FRAME() (pc = pc_, code = runningCode()->instructions.data(), RELOAD())
#ifdef TARVEK_INSTRUCTION_BUDGET
#define DISPATCH()                                              \
    do {                                                        \
        if (--instructionBudget_ < 0) {                         \
            SAVE();                                             \
            throwError("Instruction budget exhausted");         \
        }                                                       \
        word = *pc;                                             \
        goto* kDispatch[word & 0xFF];                           \
    } while (0)
#else
#define DISPATCH()                 \
    do {                           \
        word = *pc;                \
        goto* kDispatch[word & 0xFF]; \
    } while (0)
#endif
// n is the instruction's length in words, 2 for those that use EXTENSION. Each handler ends with
// its own jump to the next one, so a handler that neither dispatches, returns nor throws would run
// on into the label below it.
#define NEXT(n)    \
    do {           \
        pc += (n); \
        DISPATCH(); \
    } while (0)
// Targets are absolute word positions within the function's code, not distances from the current
// instruction.
#define JUMP(target)                \
    do {                            \
        pc = code + (target);       \
        DISPATCH();                 \
    } while (0)
// The low 8 bits of a word are the opcode and the upper 24 the operand: 0x0305 is opcode 5 with
// operand 3. EXTENSION reads the following word, so pc must still stand on the instruction itself.
#define OPERAND (word >> 8)
#define EXTENSION (pc[1] >> 8)
// The expression is evaluated before the stack may grow, so it may read a register through the
// current regs. It adds no count; a caller pushing a counted value retains it first.
#define PUSH(expr)                      \
    do {                                \
        Value pushed_ = (expr);         \
        if (sp == stack_.limit()) {     \
            SAVE();                     \
            stack_.reserve(1);          \
            releaseRetiredStorage();    \
            RELOAD();                   \
        }                               \
        *sp++ = pushed_;                \
    } while (0)
// pc_ still points at the current instruction during the call, which is where the error notes look
// for operand names.
#define SLOW(call) (SAVE(), (call), RELOAD())

    LOAD_FRAME();
    DISPATCH();

L_OP_AND:
L_OP_OR:
L_OP_DIV:
L_OP_MOD:
    SLOW(binaryOperator(static_cast<Opcode>(word & 0xFF)));
    NEXT(1);

// Two operands of the same number kind are combined in place: the tag of a is already right and
// only its number word changes. Mixed kinds and objects go to binaryOperator. The comparisons
// further down take only int pairs here, since doubles need the tolerant comparison.
#define ARITHMETIC(name, intExpr, doubleExpr)                                  \
    L_##name : {                                                               \
        Value& a = sp[-2];                                                     \
        const Value& b = sp[-1];                                               \
        if (a.tag == kIntKind && b.tag == kIntKind) {                          \
            a.i = (intExpr);                                                   \
            --sp;                                                              \
            NEXT(1);                                                           \
        }                                                                      \
        if (a.tag == kDoubleKind && b.tag == kDoubleKind) {                    \
            a.d = (doubleExpr);                                                \
            --sp;                                                              \
            NEXT(1);                                                           \
        }                                                                      \
        SLOW(binaryOperator(name));                                            \
        NEXT(1);                                                               \
    }
    ARITHMETIC(OP_ADD, wrappingAdd(a.i, b.i), a.d + b.d)
    ARITHMETIC(OP_SUB, wrappingSub(a.i, b.i), a.d - b.d)
    ARITHMETIC(OP_MUL, wrappingMul(a.i, b.i), a.d * b.d)
#undef ARITHMETIC

#define COMPARISON(name, intOp)                                                \
    L_##name : {                                                               \
        Value& a = sp[-2];                                                     \
        const Value& b = sp[-1];                                               \
        if (a.tag == kIntKind && b.tag == kIntKind) {                          \
            a.i = a.i intOp b.i;                                               \
            --sp;                                                              \
            NEXT(1);                                                           \
        }                                                                      \
        SLOW(binaryOperator(name));                                            \
        NEXT(1);                                                               \
    }
    COMPARISON(OP_LT, <)
    COMPARISON(OP_GT, >)
    COMPARISON(OP_LEQ, <=)
    COMPARISON(OP_GEQ, >=)
    COMPARISON(OP_EQ, ==)
    COMPARISON(OP_NEQ, !=)
#undef COMPARISON

L_OP_NOT:
L_OP_POS:
L_OP_NEG:
    SLOW(unaryOperator(static_cast<Opcode>(word & 0xFF)));
    NEXT(1);

L_OP_TERNARY:
    SLOW(ternaryOperator());
    NEXT(1);

L_OP_IS:
    SLOW(isOperator());
    NEXT(1);

L_OP_IS_NIL:
L_OP_IS_INT:
L_OP_IS_DOUBLE: {
    static_assert(OP_IS_INT == OP_IS_NIL + 1 && OP_IS_DOUBLE == OP_IS_NIL + 2);
    Value v = sp[-1];
    // The three opcodes follow one another in the order of the kinds, so the distance from
    // OP_IS_NIL is the kind to test for: OP_IS_DOUBLE gives 2.
    sp[-1] = Value::boolean(v.kind() == static_cast<uint64_t>((word & 0xFF) - OP_IS_NIL) && !v.isReference());
    v.release();
    NEXT(1);
}

L_OP_TYPEOF:
    SLOW(typeofOperator());
    NEXT(1);

L_OP_MODIFY:
    SLOW(modifyStatement(OPERAND));
    NEXT(1);

L_OP_RETURN: {
    // leaveFrame for the running QZP frame, inline: a recursive function
    // spends a third of its time entering and leaving frames.
    Value result = wordwise(*--sp);
    SAVE();
    Value* const base = stack_.data() + base_;
    for (Value* p = base; p < sp; ++p) p->release();
    // The callee lies just below the frame's registers, and the caller must find its result in
    // that slot. Arguments, registers, temporaries and callee thus become one value.
    Value callee = base[-1];
    sp = base - 1;
    stack_.setTop(sp);
    VFunction* left = function_;
    const CallFrame frame = callStack_.back();
    callStack_.pop_back();
    pc_ = frame.pc;
    function_ = frame.function;
    base_ = frame.base;
    module_ = function_ ? function_->module() : nullptr;
    // The frame holds a count on its function besides the callee's count on the stack; both end
    // here, after the caller's state is back in place.
    left->release();
    callee.release();
    stack_.push(result);
    // At this depth the code that started this run is waiting and takes the result from the top of
    // the stack. Otherwise the caller is bytecode: its saved pc is the call instruction, and
    // NEXT(1) steps past it.
    if (callStack_.size() == runFloor_) return;
    LOAD_FRAME();
    NEXT(1);
}

L_OP_INDEX_GET:
    SLOW(indexGet());
    NEXT(1);

L_OP_MEMBER_GET:
    SLOW(memberGet(OPERAND, false));
    NEXT(1);

// Leaves the member with its object above it, the callee and receiver layout that OP_CALL expects
// below the arguments.
L_OP_MEMBER_GET_KEEP_SWAP:
    SLOW(memberGet(OPERAND, true));
    NEXT(1);

L_OP_INDEX_LINK:
    SLOW(keyedStore(word, true));
    NEXT(1);

L_OP_INDEX_ASSG: {
    // map[int] = number, the common store of a loop filling a map: straight
    // into the map (array mode keeps it a slot write), as keyedStore would.
    const Value& container = sp[-1];
    const Value& key = sp[-3];
    const Value& value = sp[-2];
    // The shortcut needs a single key that is an int index and a value that is a number, because
    // keyedStore would store such a value unchanged and no counts arise for the key or the value.
    if (keyCountOf(word) == 1 && (keyMaskOf(word) & 1) == 0 && key.isInt() && !value.isReference() &&
        !value.isNil() && container.hasType(registry_->mapType())) {
        VMap* map = container.as<VMap>();
        if (!map->setNumberInArray(key.i, value)) map->set(key, value);
        // The key and the number need no release. After the step, sp[2] is the former sp[-1], the
        // container, the only one of the three with a count.
        sp -= 3;
        sp[2].release();
        NEXT(1);
    }
    SLOW(keyedStore(word, false));
    NEXT(1);
}

L_OP_LOCAL_INDEX_MANIP:
    // A register that holds a map already (each pass of a loop filling it).
    if (regs[OPERAND].isReference()) NEXT(1);
    SLOW(indexManip(false, OPERAND));
    NEXT(1);

L_OP_GLOBAL_INDEX_MANIP:
    SLOW(indexManip(true, OPERAND));
    NEXT(1);

L_OP_CREATE_LAMBDA:
    SLOW(createLambda(OPERAND, EXTENSION));
    NEXT(2);

L_OP_PUSH_UPVALUE: {
    Value v = static_cast<VUserFunction*>(function_)->upvalue(OPERAND);
    v.retain();
    PUSH(v);
    NEXT(1);
}

L_OP_CALL: {
    uint32_t n = OPERAND;
    // With 2 arguments the stack ends in callee, receiver, argument, argument, so the callee is
    // sp[-4].
    Value* callee = sp - n - 2;
    if (callee->callKind() == kUserCall) {
        auto* function = callee->as<VUserFunction>();
        if (function->code()->nbArgs != n) {
            SAVE();
            throwArgumentCountError(function, n);
        }
        SAVE();
        const CodeBlock* calleeCode = function->code();
        const size_t size = stack_.size();
        // The receiver becomes register 0 and the arguments follow it. With 10 values and 2
        // arguments the base is 7: a function with 3 locals ends at 10 and is entered inline,
        // while one with 4 needs another slot and goes through enterUserFrame, as does a stack
        // beyond its limit.
        const auto frameBase = static_cast<uint32_t>(size - (calleeCode->nbArgs + 1));
        if (frameBase + static_cast<size_t>(calleeCode->nbLocals) <= size && size <= kMaxStackValues) {
            // enterUserFrame for a frame whose registers are all on the
            // stack already (its arguments), inline.
            callStack_.push_back({pc, function_, base_});
            // The frame's own count on the function; OP_RETURN releases it.
            function->retain();
            function_ = function;
            base_ = frameBase;
            pc_ = calleeCode->instructions.data();
            module_ = function->module();
        } else {
            enterUserFrame(function, pc);
        }
        LOAD_FRAME();
        DISPATCH();
    }
    SLOW(callSlow(n));
    NEXT(1);
}

L_OP_CALL_VARIADIC:
    SLOW(callVariadic());
    NEXT(1);

L_OP_INIT_VARIADIC:
    // The current size of compositorValues_ marks where this call's values begin, so calls nested
    // in its arguments can build theirs above it.
    records_.push_back({static_cast<uint32_t>(pc - code), function_,
                        static_cast<uint32_t>(compositorValues_.size()), static_cast<uint32_t>(callStack_.size())});
    NEXT(1);

L_OP_PUSH_VARIADIC:
    SAVE();
    compositorValues_.push(sp[-1]);  // the count moves with the value
    stack_.setTop(sp - 1);
    RELOAD();
    NEXT(1);

L_OP_DUP_N: {
    uint32_t n = OPERAND;
    SAVE();
    stack_.reserve(n);
    releaseRetiredStorage();
    RELOAD();
    for (uint32_t k = 0; k < n; ++k) {
        // The offset stays the same while sp moves up, so the order is kept: with n = 2, a b first
        // gains a copy of a, then sp[-2] is b, giving a b a b.
        Value v = sp[-static_cast<int64_t>(n)];
        v.retain();
        *sp++ = v;
    }
    NEXT(1);
}

L_OP_POP:
    (--sp)->release();
    NEXT(1);

L_OP_SWAP: {
    Value t = sp[-1];
    sp[-1] = sp[-2];
    sp[-2] = t;
    NEXT(1);
}

L_OP_NOOP:
    NEXT(1);

L_OP_MAP: {
    SAVE();
    Value map = Value::object(new VMap(registry_->mapType()));
    map.retain();
    PUSH(map);
    NEXT(1);
}

L_OP_MAP_SET:
    SLOW(mapSet());
    NEXT(1);

L_OP_MAP_ADD:
    SLOW(mapAdd());
    NEXT(1);

L_OP_LOCAL_ASSG: {
    const Value& v = sp[-1];
    // Numbers and nil are stored unchanged by an assignment, so they skip convertForStore; only
    // the old value may have a count to drop. References take the slow path because their type
    // decides what is stored.
    if (!v.isReference()) {
        Value& slot = regs[OPERAND];
        Value old = slot;
        slot = wordwise(v);
        --sp;
        old.release();
        NEXT(1);
    }
    SLOW(assignVariable(false, OPERAND, false));
    NEXT(1);
}

L_OP_GLOBAL_ASSG: {
    const Value& v = sp[-1];
    if (!v.isReference()) {
        Value& slot = module_->globalData()[OPERAND];
        Value old = slot;
        slot = wordwise(v);
        --sp;
        old.release();
        NEXT(1);
    }
    SLOW(assignVariable(true, OPERAND, false));
    NEXT(1);
}

L_OP_LOCAL_LINK:
    SLOW(assignVariable(false, OPERAND, true));
    NEXT(1);

L_OP_GLOBAL_LINK:
    SLOW(assignVariable(true, OPERAND, true));
    NEXT(1);

L_OP_LOCAL_PUSH: {
    Value v = regs[OPERAND];
    v.retain();
    PUSH(v);
    NEXT(1);
}

L_OP_LOCAL_NIL_PUSH: {
    Value v = regs[OPERAND];
    v.retain();
    PUSH(v);
    // Fills the receiver's slot with nil, so that a function read from a variable is called with
    // the same stack layout as a method. v is a copy because the first push may already have moved
    // the registers.
    PUSH(Value());
    NEXT(1);
}

L_OP_GLOBAL_PUSH: {
    Value v = module_->globalData()[OPERAND];
    v.retain();
    PUSH(v);
    NEXT(1);
}

L_OP_GLOBAL_NIL_PUSH: {
    Value v = module_->globalData()[OPERAND];
    v.retain();
    PUSH(v);
    PUSH(Value());
    NEXT(1);
}

L_OP_PUSH_VALUE: {
    Value v = consts[OPERAND];
    v.retain();
    PUSH(v);
    NEXT(1);
}

L_OP_PUSH_INT:
    // The operand is unsigned and has 24 bits, so this instruction can push the ints 0 to
    // 16777215.
    PUSH(Value::integer(OPERAND));
    NEXT(1);

L_OP_PUSH_NIL:
    PUSH(Value());
    NEXT(1);

L_OP_FILL_LOCAL_NIL: {
    // OPERAND is the first register and EXTENSION the number of registers: 3 and 2 clear registers
    // 3 and 4. Each is set to nil before its old value is released.
    Value* first = regs + OPERAND;
    Value* last = first + EXTENSION;
    for (Value* p = first; p < last; ++p) {
        Value old = *p;
        *p = Value();
        old.release();
    }
    NEXT(2);
}

L_OP_RANGE:
    SLOW(makeRange());
    NEXT(1);

L_OP_ITERATOR:
    SLOW(makeIterator());
    NEXT(1);

L_OP_FOR: {
    Value& iterator = sp[-1];
    if (iterator.type() == rangeIteratorType) {
        auto* range = iterator.as<VRangeIterator>();
        // The qualified name calls next() without virtual dispatch, which the exact type test
        // above makes correct. While there is a value, control goes on into the body after the two
        // words; at the end the iterator is popped and control jumps to OPERAND.
        if (range->VRangeIterator::next()) {
            Value& slot = regs[EXTENSION];
            Value old = slot;
            slot = Value::integer(range->current());
            old.release();
            NEXT(2);
        }
        --sp;
        iterator.release();
        JUMP(OPERAND);
    }
    bool more;
    SLOW(more = forStep(EXTENSION, false));
    if (more) NEXT(2);
    JUMP(OPERAND);
}

L_OP_FOR_EX: {
    bool more;
    // Handles the loop with two variables; it has no shortcut for ranges, as forStep fills both
    // registers from the iterator's key and value.
    SLOW(more = forStep(EXTENSION, true));
    if (more) NEXT(2);
    JUMP(OPERAND);
}

L_OP_GOTO:
    JUMP(OPERAND);

L_OP_POP_GOTO: {
    uint32_t n = EXTENSION;
    // Drops the EXTENSION topmost values, releasing each, before control leaves the place that
    // needed them.
    for (uint32_t k = 0; k < n; ++k) (--sp)->release();
    JUMP(OPERAND);
}

L_OP_BRANCH_TRUE: {
    const Value& v = sp[-1];
    // A true condition goes on with the next instruction and a false one jumps to OPERAND;
    // OP_BRANCH_FALSE does the reverse. Both pop the condition, and anything but a boolean is an
    // error.
    if (v.isBoolean()) {
        --sp;
        if (v.i == 1) NEXT(1);
        JUMP(OPERAND);
    }
    SAVE();
    // Does not return, since throwError always throws; otherwise control would run on into the
    // next handler.
    branchError(v);
}

L_OP_BRANCH_FALSE: {
    const Value& v = sp[-1];
    if (v.isBoolean()) {
        --sp;
        if (v.i == 0) NEXT(1);
        JUMP(OPERAND);
    }
    SAVE();
    branchError(v);
}

L_OP_JUMP_IF_TRUE:
    // Jumps on true, unlike OP_BRANCH_TRUE, and leaves the value on the stack either way. A value
    // that is no boolean raises no error here; it simply does not jump.
    if (sp[-1].tag == kIntKind && sp[-1].i == 1) JUMP(OPERAND);
    NEXT(1);

L_OP_JUMP_IF_FALSE:
    if (sp[-1].tag == kIntKind && sp[-1].i == 0) JUMP(OPERAND);
    NEXT(1);

L_OP_JUMP_POP_IF_TRUE:
    // The value is popped only when the jump is taken; on the way through it stays for the next
    // instruction.
    if (sp[-1].tag == kIntKind && sp[-1].i == 1) {
        --sp;
        JUMP(OPERAND);
    }
    NEXT(1);

L_OP_JUMP_POP_IF_FALSE:
    if (sp[-1].tag == kIntKind && sp[-1].i == 0) {
        --sp;
        JUMP(OPERAND);
    }
    NEXT(1);

L_OP_THROW: {
    Value thrown = *--sp;
    // sp no longer covers the thrown value when it is saved, so its stack count is dropped by hand
    // below, once the C++ exception has been built from it.
    SAVE();
    ThrownValue exception(thrown);
    thrown.release();
    throw exception;
}

L_OP_RETHROW: {
    Value thrown = *--sp;
    SAVE();
    // An exception object travels on as it is, inside an UncaughtException; a ThrownValue would be
    // wrapped by raise in a new exception with a new trace. Any other value is thrown as by
    // OP_THROW.
    if (thrown.hasType(registry_->core().exceptionType())) {
        UncaughtException exception(thrown.as<VException>());
        thrown.release();
        throw exception;
    }
    ThrownValue exception(thrown);
    thrown.release();
    throw exception;
}

// Fused updates of a register: int operands take the fast path; anything
// else runs the sequence they stand for (push, push, operator, store).
L_OP_LOCAL_ADD_INT: {
    Value& slot = regs[OPERAND];
    if (slot.tag == kIntKind) {
        // The extension is unsigned, so this instruction can only add; subtracting a constant has
        // an instruction of its own below.
        slot.i = wrappingAdd(slot.i, static_cast<int64_t>(EXTENSION));
        NEXT(2);
    }
    SLOW(localUpdate(OP_ADD, OPERAND, Value::integer(EXTENSION)));
    NEXT(2);
}

L_OP_LOCAL_SUB_INT: {
    Value& slot = regs[OPERAND];
    if (slot.tag == kIntKind) {
        slot.i = wrappingSub(slot.i, static_cast<int64_t>(EXTENSION));
        NEXT(2);
    }
    SLOW(localUpdate(OP_SUB, OPERAND, Value::integer(EXTENSION)));
    NEXT(2);
}

L_OP_LOCAL_ADD_LOCAL: {
    Value& slot = regs[OPERAND];
    const Value& addend = regs[EXTENSION];
    // Both operands may be the same register: each fast path reads the two before it writes, so x
    // holding 3 becomes 6. An int with a double goes through localUpdate.
    if (slot.tag == kIntKind && addend.tag == kIntKind) {
        slot.i = wrappingAdd(slot.i, addend.i);
        NEXT(2);
    }
    if (slot.tag == kDoubleKind && addend.tag == kDoubleKind) {
        slot.d = slot.d + addend.d;
        NEXT(2);
    }
    SLOW(localUpdate(OP_ADD, OPERAND, addend));
    NEXT(2);
}

// The counterpart of OP_FOR with the exits exchanged: another value jumps to OPERAND, and an
// exhausted iterator is popped and control goes on after the two words. A change to the stepping
// in one belongs in the other as well.
L_OP_FOR_LOOP: {
    Value& iterator = sp[-1];
    if (iterator.type() == rangeIteratorType) {
        auto* range = iterator.as<VRangeIterator>();
        if (range->VRangeIterator::next()) {
            Value& slot = regs[EXTENSION];
            Value old = slot;
            slot = Value::integer(range->current());
            old.release();
            JUMP(OPERAND);
        }
        --sp;
        iterator.release();
        NEXT(2);
    }
    bool more;
    SLOW(more = forStep(EXTENSION, false));
    if (more) JUMP(OPERAND);
    NEXT(2);
}

#undef SAVE
#undef RELOAD
#undef LOAD_FRAME
#undef DISPATCH
#undef NEXT
#undef JUMP
#undef OPERAND
#undef EXTENSION
#undef PUSH
#undef SLOW
}

}  // namespace tarvek::qzp
