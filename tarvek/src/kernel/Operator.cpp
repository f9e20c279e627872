// The operator registry, the type-mask text and the base
// operations of the operator classes.
#include "kernel/Operator.h"

#include <map>
#include <utility>
#include <vector>

#include "api/qzapi.h"
#include "kernel/KernelError.h"
#include "kernel/Operators.h"

namespace tarvek {

namespace {

// Two indexes over the same operator instances. A code that no operator uses leaves a null slot in
// byCode, so a reader of that table must test the pointer as well as the range.
struct Registry {
    std::vector<const Operator*> byCode;
    std::map<std::string, const Operator*> byName;
};

// One registration step: the class's single instance, constructed on first
// use and destroyed at exit, stored under its name and its code.
template <typename Op>
void registerOperator(Registry& r) {
    // Each instantiation of the template has its own static, whose address stays the same for the
    // life of the process. That lets the registry hold plain pointers and own nothing.
    static const Op instance;
    r.byName[instance.name] = &instance;
    // Operators arrive in name order, not code order, so the table grows on demand and the new
    // slots start null. If code 5 came first the table would have 6 slots, with 0 to 4 null until
    // their operators are registered; a lower code arriving later fills its slot without a resize.
    if (instance.code >= static_cast<int32_t>(r.byCode.size())) {
        r.byCode.resize(static_cast<size_t>(instance.code) + 1, nullptr);
    }
    r.byCode[static_cast<size_t>(instance.code)] = &instance;
}

// The registry lives in a function-local static, so that a lookup made by
// another static initialiser finds it built whatever the initialisation order.
Registry& builtRegistry() {
    static Registry r = [] {
        Registry reg;
        // Alphabetical by name, the last three added at the end.
        registerOperator<OpAbs>(reg);
        registerOperator<OpAnd>(reg);
        registerOperator<OpArray>(reg);
        registerOperator<OpAt>(reg);
        registerOperator<OpBool>(reg);
        registerOperator<OpCall>(reg);
        registerOperator<OpCeil>(reg);
        registerOperator<OpConst>(reg);
        registerOperator<OpCos>(reg);
        registerOperator<OpCount>(reg);
        registerOperator<OpDisjoint>(reg);
        registerOperator<OpDist>(reg);
        registerOperator<OpDiv>(reg);
        registerOperator<OpEq>(reg);
        registerOperator<OpExp>(reg);
        registerOperator<OpFloat>(reg);
        registerOperator<OpFloor>(reg);
        registerOperator<OpGeq>(reg);
        registerOperator<OpGt>(reg);
        registerOperator<OpIf>(reg);
        registerOperator<OpIndexOf>(reg);
        registerOperator<OpInt>(reg);
        registerOperator<OpLeq>(reg);
        registerOperator<OpList>(reg);
        registerOperator<OpLog>(reg);
        registerOperator<OpLt>(reg);
        registerOperator<OpMax>(reg);
        registerOperator<OpMin>(reg);
        registerOperator<OpMod>(reg);
        registerOperator<OpNativeFunction>(reg);
        registerOperator<OpNeq>(reg);
        registerOperator<OpNot>(reg);
        registerOperator<OpOr>(reg);
        registerOperator<OpPartition>(reg);
        registerOperator<OpPiecewise>(reg);
        registerOperator<OpPow>(reg);
        registerOperator<OpProd>(reg);
        registerOperator<OpRound>(reg);
        registerOperator<OpScalar>(reg);
        registerOperator<OpSin>(reg);
        registerOperator<OpSqrt>(reg);
        registerOperator<OpSub>(reg);
        registerOperator<OpSum>(reg);
        registerOperator<OpTan>(reg);
        registerOperator<OpXor>(reg);
        registerOperator<OpFunction>(reg);
        registerOperator<OpArgument>(reg);
        registerOperator<OpRange>(reg);
        return reg;
    }();
    return r;
}

// The static initialiser of the library.
[[maybe_unused]] const bool kRegistryBuilt = (buildOperatorRegistry(), true);

}  // namespace

// Calling builtRegistry is enough, since the first call constructs its static and later calls only
// return it.
void buildOperatorRegistry() { builtRegistry(); }

// The highest registered code plus one. Gaps count too, so this is a bound for tables indexed by
// code, not the number of operators.
uint32_t operatorCodeCount() { return static_cast<uint32_t>(builtRegistry().byCode.size()); }

const Operator& Operator::get(int code) {
    const Registry& r = builtRegistry();
    // The range tests must come before the slot is read; the null test then rejects codes that
    // fall in a gap of the table.
    if (code < 0 || static_cast<size_t>(code) >= r.byCode.size() || r.byCode[static_cast<size_t>(code)] == nullptr) {
        throw kernelError(QZ_ERROR_MODEL, "The operator ", code, " is not recognized");
    }
    return *r.byCode[static_cast<size_t>(code)];
}

const Operator& Operator::getByName(const std::string& name) {
    const Registry& r = builtRegistry();
    auto it = r.byName.find(name);
    if (it == r.byName.end()) {
        throw kernelError(QZ_ERROR_MODEL, "The operator with name '", name, "' does not exist");
    }
    return *it->second;
}

Operator::Operator(int32_t opCode, std::string opName, std::string opSymbol)
    : code(opCode), name(std::move(opName)), symbol(std::move(opSymbol)) {}

// The mask is the same at every position. Where a range or a function may actually stand is a
// matter for checkOperands, which sees the whole operand list.
uint8_t OpNary::acceptedTypes(uint32_t /*position*/) const {
    return static_cast<uint8_t>(scalarTypes() | kTypeRange | kTypeFunction);
}

// The double bit of scalarTypes tells the numeric folds from the logical ones: mask 7 gives
// double, mask 1 gives boolean.
uint8_t OpNary::nativeFunctionResultType(const OperandIterator&, const OperandIterator&) const {
    return (scalarTypes() & kTypeDouble) != 0 ? kTypeDouble : kTypeBool;
}

// Compares what the operand's operator could produce, not the type of a particular expression. An
// accepted mask of 7 against results of 4 shares bit 4 and passes, while 1 against 4 shares
// nothing. A pass therefore does not replace checkOperands on the built expression.
bool acceptsOperandOperator(int code, uint32_t position, int operandCode) {
    const Operator& op = Operator::get(code);
    const Operator& operand = Operator::get(operandCode);
    return (op.acceptedTypes(position) & operand.resultTypes) != 0;
}

// Builds the list for error messages by appending each word with a separator and then repairing
// the end. Mask 7 becomes "boolean, integer, double, ", loses its last separator, and ends as
// "boolean, integer or double". A single bit gives one word, and mask 0 gives "unknown".
std::string describeTypeMask(uint8_t mask) {
    static const char* const kWords[] = {"boolean", "integer", "double", "array", "collection", "function", "range"};
    std::string text;
    if (mask == 0) text += "unknown, ";
    for (int bit = 0; bit < 7; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            text += kWords[bit];
            text += ", ";
        }
    }
    // Bit 7 is not a type: it adds no word (the mask is not "unknown" either).
    size_t last = text.rfind(", ");
    // The trailing separator has to go first, otherwise the search below would find it and put "
    // or " at the end of the text. With only bit 7 set the text is empty and both searches find
    // nothing.
    if (last != std::string::npos) text.erase(last, 2);
    size_t previous = text.rfind(", ");
    if (previous != std::string::npos) text.replace(previous, 2, " or ");
    return text;
}

}  // namespace tarvek
