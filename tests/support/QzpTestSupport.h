#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VException.h"
#include "modeler/VMap.h"
#include "modeler/VirtualMachine.h"

namespace tarvek::qzp::testing {

// A fresh QZP runtime per test, with helpers that keep test values alive
// (released before the machine) and read error texts.
class QzpTest : public ::testing::Test {
protected:
    ModuleRegistry& rt() { return vm.registry(); }
    VModule& mainModule() { return *rt().mainModule(); }

    // Keeps a value alive for the test (takes a count).
    Value keep(const Value& v) {
        held_.emplace_back(v);
        return v;
    }
    // Takes over a value whose count was handed to the caller.
    Value adopt(const Value& counted) {
        held_.emplace_back(counted);
        counted.release();
        return counted;
    }
    Value str(std::string_view text) { return keep(Value::object(VString::make(rt(), text))); }
    VString* vstr(std::string_view text) { return str(text).as<VString>(); }
    VMap* newMap() { return keep(Value::object(new VMap(rt().mapType()))).as<VMap>(); }
    // The text of a value (Value::toString).
    std::string text(const Value& v) {
        AutoRef<VString> s(v.toString(rt()));
        return std::string(s->view());
    }

    // Calls a member of a value (method lookup through its type), as a QZP
    // method call with the value as receiver.
    Value callMember(const Value& receiver, const char* name, std::vector<Value> args = {}) {
        Value method;
        Value key = Value::object(rt().intern(name));
        if (!receiver.type()->memberGet(receiver, key, method)) throw std::runtime_error("no member");
        AutoValue holdMethod(method);
        args.insert(args.begin(), receiver);
        Value result;
        vm.callFunction(result, method, args.data() + 1, static_cast<uint32_t>(args.size() - 1));
        return adopt(result);
    }

    // Calls a global of a module as a plain function.
    Value callGlobal(VModule& module, const char* name, std::vector<Value> args = {}) {
        auto index = module.findGlobal(rt().intern(name));
        if (!index) throw std::runtime_error("no global");
        args.insert(args.begin(), Value());
        Value result;
        vm.callFunction(result, module.globalValue(*index), args.data() + 1, static_cast<uint32_t>(args.size() - 1));
        return adopt(result);
    }

    // The message of the QZP or kernel error that f raises, or "<no error>".
    template <class F>
    std::string errorOf(F&& f) {
        try {
            f();
        } catch (const ThrownValue& e) {
            return e.what();
        } catch (const UncaughtException& e) {
            return e.what();
        } catch (const KernelError& e) {
            return e.message();
        }
        return "<no error>";
    }

    VirtualMachine vm;

private:
    std::vector<AutoValue> held_;
};

// Assembles one code block by hand, appended to the registry's table.
class Assembler {
public:
    Assembler(ModuleRegistry& runtime, uint32_t nbArgs, uint32_t nbLocals) : runtime_(runtime) {
        auto block = std::make_unique<CodeBlock>();
        code_ = block.get();
        code_->nbArgs = nbArgs;
        code_->nbLocals = nbLocals;
        index_ = runtime.addCodeBlock(std::move(block));
    }

    // Appends a word on the current line; two-word instructions take the
    // extension operand too.
    Assembler& operator()(Opcode op, uint32_t operand = 0) {
        code_->emit(op, operand, line_);
        return *this;
    }
    Assembler& operator()(Opcode op, uint32_t operand, uint32_t extension) {
        code_->emit(op, operand, line_);
        code_->emitExtension(extension, line_);
        return *this;
    }
    Assembler& line(uint32_t line) {
        line_ = line;
        return *this;
    }
    uint32_t here() const { return static_cast<uint32_t>(code_->instructions.size()); }
    // Sets the operand of the word at a position (a forward jump).
    void patch(uint32_t position, uint32_t operand) {
        uint32_t& word = code_->instructions[position];
        word = (word & 0xFF) | (operand << 8);
    }
    void handler(uint32_t tryStart, uint32_t catchStart, uint32_t exceptionIdx, uint32_t stackDepth) {
        code_->handlers.push_back({tryStart, catchStart, exceptionIdx, stackDepth});
    }
    CodeBlock* code() const { return code_; }
    uint32_t index() const { return index_; }

    // A named user function over the block, bound as a global of the module.
    VUserFunction* define(VModule& module, const char* name) {
        auto* f = new VUserFunction(module, runtime_.intern(name), code_);
        module.storeGlobal(runtime_.intern(name), Value::object(f));
        return f;
    }

private:
    ModuleRegistry& runtime_;
    CodeBlock* code_;
    uint32_t index_;
    uint32_t line_ = 1;
};

}  // namespace tarvek::qzp::testing
