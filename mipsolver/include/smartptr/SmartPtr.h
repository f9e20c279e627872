#pragma once

#include <cstdint>

#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {

// Scoped holders of work arrays: a holder takes its array when it is built and
// gives it back when it ends, so the array returns on every way out of the
// routine, an error included. Arrays go back to the pools last taken first out.

// A work array of a pool category of the environment (one entry per row, per
// column, or per row and column), null when the category's dimension is 0.
// SmartPtr<MarkArray> holds one MarkArray with a marks array of the category's
// dimension and no index present; its user advances the stamp when done.
template <class T>
class SmartPtr {
public:
    static constexpr const char* kFile = "src/smartptr/smartptr";

    SmartPtr(Env& env, int32_t category, const char* file, int32_t line) : env_(&env), category_(category) {
        Acquire(file, line);
    }
    ~SmartPtr() { giveBack(); }
    SmartPtr(const SmartPtr&) = delete;
    SmartPtr& operator=(const SmartPtr&) = delete;

    // Gives the held array back and takes a new one.
    void Acquire(const char* file, int32_t line) {
        giveBack();
        array_ = env_->GetMemory()->Get<T>(category_, file, line);
    }

    // Holds the given array, of the same pool group and category, in place of
    // the current one, which its new keeper gives back.
    void Adopt(T* array) { array_ = array; }

    T* Get() const { return array_; }
    T& operator[](size_t i) const { return array_[i]; }
    T* operator->() const { return array_; }
    int32_t Category() const { return category_; }

private:
    void giveBack() {
        // The field is cleared first, so that the array can never go back twice.
        T* array = array_;
        array_ = nullptr;
        if (array) env_->GetMemory()->Put<T>(array, category_, kFile, 221);
    }

    T* array_ = nullptr;
    Env* env_;
    int32_t category_;
};

// A work array of the zero-filled int or double pools: it reads all zero when
// taken, and its user sets every entry it changed back to zero before the
// holder ends.
template <class T>
class SmartPtrZero {
public:
    SmartPtrZero(Env& env, int32_t category, const char* file, int32_t line) : env_(&env), category_(category) {
        Acquire(file, line);
    }
    ~SmartPtrZero() { Release(); }
    SmartPtrZero(const SmartPtrZero&) = delete;
    SmartPtrZero& operator=(const SmartPtrZero&) = delete;

    void Acquire(const char* file, int32_t line) {
        Guarded([&] {
            Release();
            array_ = env_->GetMemory()->GetZero<T>(category_, file, line);
        });
    }

    void Release() {
        T* array = array_;
        array_ = nullptr;
        if (array) env_->GetMemory()->PutZero<T>(array, category_, SmartPtr<T>::kFile, 307);
    }

    T* Get() const { return array_; }
    T& operator[](size_t i) const { return array_[i]; }

private:
    T* array_ = nullptr;
    Env* env_;
    int32_t category_;
};

// A counted array of the length the caller chooses, straight from the
// environment's memory manager under a memory module; int and double elements
// arrive zeroed.
template <class T>
class SmartArray {
public:
    SmartArray(Env& env, MemModule module) : env_(&env), module_(module) {}
    SmartArray(Env& env, MemModule module, uint64_t count, const char* file, int32_t line)
        : SmartArray(env, module) {
        Allocate(count, file, line);
    }
    ~SmartArray() { Free(); }
    SmartArray(const SmartArray&) = delete;
    SmartArray& operator=(const SmartArray&) = delete;

    // Frees what is held, then holds count new elements (nothing for 0).
    void Allocate(uint64_t count, const char* file, int32_t line) {
        Free();
        array_ = manager().template NewArray<T>(count, file, line, module_);
        count_ = array_ ? count : 0;
    }

    void Free() {
        T* array = array_;
        array_ = nullptr;
        count_ = 0;
        if (array) manager().template DeleteArray<T>(array, SmartPtr<T>::kFile, 65, module_);
    }

    T* Get() const { return array_; }
    T& operator[](size_t i) const { return array_[i]; }
    uint64_t Count() const { return count_; }

private:
    MemManager& manager() const { return env_->GetMemory()->Manager(); }

    T* array_ = nullptr;
    Env* env_;
    MemModule module_;
    uint64_t count_ = 0;
};

}  // namespace mipsolver
