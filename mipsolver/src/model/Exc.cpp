/*
 * Builds and throws the library's errors, each a return code with a trace of call sites. The Throw
 * functions start a trace, AddTrace extends it as the error passes through handlers, and
 * RaiseGuarded converts foreign exceptions into this form.
 */
#include "model/Exc.h"

namespace mipsolver {
namespace {

const char* nameOrUnknown(int32_t code) {
    const char* name = VnlRetName(code);
    return name ? name : "unknown MipSolver return code";
}

}  // namespace

ExcTraceRecord::ExcTraceRecord(const char* file, const char* function, int32_t line)
    : function(function), file(file), line(line) {}

ExcVnlData::ExcVnlData(const char* file, const char* function, int32_t line) { Add(file, function, line); }

void ExcVnlData::Add(const char* file, const char* function, int32_t line) {
    records_.emplace_back(file, function, line);
}

// The trace is held by a shared pointer, so copies of an error that copy the pointer extend the
// same record list.
Exc::Exc(int32_t code, ExcVnlData trace) : code(code), trace_(std::make_shared<ExcVnlData>(std::move(trace))) {}

Exc Exc::WithTrace(int32_t code) { return Exc(code, ExcVnlData("", "", 0)); }

void Exc::AddTrace(const char* file, const char* function, int32_t line) {
    if (traceStopped || !trace_) return;
    try {
        trace_->Add(file, function, line);
    } catch (const std::exception&) {
        // Recording failed, for instance for lack of memory. Tracing stops and the original error
        // goes on in place of the new one.
        traceStopped = true;
        RethrowCopy();
    }
}

void Exc::RethrowCopy() const { throw Exc(*this); }

const char* Exc::what() const noexcept { return nameOrUnknown(code); }

size_t TraceRecordCount(const Exc* error) {
    if (!error || !error->GetTraceRecords()) return 0;
    return error->GetTraceRecords()->Size();
}

void ThrowExc(int32_t code) { throw Exc::WithTrace(code); }

void ThrowFileExc(int32_t code, int32_t systemError) {
    Exc error = Exc::WithTrace(code);
    error.systemError = systemError;
    throw error;
}

void ThrowInternalError() { ThrowExc(VnlRetPosBug); }

// Must run inside a catch handler, since the bare throw needs a current exception.
void RaiseGuarded() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        ThrowExc(VnlRetSpace);
    } catch (Exc& error) {
        error.AddTrace("", "", 0);
        throw;
    } catch (...) {
        ThrowExc(VnlRetPosBug);
    }
}

const char* MipSolverException::what() const noexcept { return nameOrUnknown(code_); }

}  // namespace mipsolver
