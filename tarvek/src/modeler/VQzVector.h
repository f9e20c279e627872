#pragma once

#include <cstdint>

#include "api/qzapi.h"
#include "modeler/VMap.h"

namespace tarvek::qzp {

// A read-only indexed view (type "qzvector") over a list of the solver: the
// model's expressions, decisions, constraints, objectives and directions, an
// expression's operands, the solver's phases, an inconsistency's causes.
// Counts and elements are read through the owner at every access.
class VQzVector : public Reference {
public:
    using Reference::Reference;
    virtual int32_t count() = 0;
    // Element i; fails with "Index out of bounds" outside [0, count).
    Value get(int64_t index);

protected:
    virtual Value element(int32_t index) = 0;
};

// A view reading its owner (counted) through two plain functions.
template <class Owner>
class VQzVectorTpl final : public VQzVector {
public:
    using Count = int32_t (*)(Owner*);
    using Element = Value (*)(Owner*, int32_t);

    VQzVectorTpl(Type* type, Owner* owner, Count count, Element element)
        : VQzVector(type), owner_(owner), count_(count), element_(element) {}
    int32_t count() override { return count_(owner_.get()); }

protected:
    Value element(int32_t index) override { return element_(owner_.get(), index); }

private:
    AutoRef<Owner> owner_;
    Count count_;
    Element element_;
};

// The type "qzvector": indexing by an int and iteration.
class TQzVector : public Type {
public:
    TQzVector(VModule& module) : Type(module, "qzvector") {}
    bool makeIterator(const Value& value, Value& out) override;
    bool indexGet(const Value& container, const Value& key, Value& out) override;
};

// Walks a view: keys 0 .. count - 1, values its elements.
class VQzVectorIterator : public VIterator {
public:
    VQzVectorIterator(Type* type, VQzVector* vector) : VIterator(type), vector_(vector) {}
    bool next() override { return ++position_ < vector_->count(); }
    Value key() override { return Value::integer(position_); }
    Value value() override { return vector_->get(position_); }

private:
    AutoRef<VQzVector> vector_;
    int32_t position_ = -1;
};

// The value of a list expression in the current solution (type
// "solver-collection"): read and changed through the flat interface.
class VSolverCollection : public Reference {
public:
    // Checks that the solver is paused or stopped and that the expression exists.
    VSolverCollection(Type* type, BSolver* solver, int32_t expression);

    // The text of qz_collection_to_string.
    VString* toString() override;
    int64_t count() const { return qz_collection_count(solver_, expression_); }
    int64_t get(int32_t position) const { return qz_collection_get(solver_, expression_, position); }
    void clear() { qz_collection_clear(solver_, expression_); }
    void add(int64_t value) { qz_collection_add(solver_, expression_, value); }

private:
    BSolver* solver_;
    int32_t expression_;
};

// The type "solver-collection": indexing by an int and iteration.
class TSolverCollection : public Type {
public:
    TSolverCollection(VModule& module) : Type(module, "solver-collection") {}
    bool makeIterator(const Value& value, Value& out) override;
    bool indexGet(const Value& container, const Value& key, Value& out) override;
};

// Walks a collection: keys the positions, values the elements.
class VSolverCollectionIterator : public VIterator {
public:
    VSolverCollectionIterator(Type* type, VSolverCollection* collection)
        : VIterator(type), collection_(collection) {}
    bool next() override { return ++position_ < collection_->count(); }
    Value key() override { return Value::integer(position_); }
    Value value() override { return Value::integer(collection_->get(position_)); }

private:
    AutoRef<VSolverCollection> collection_;
    int32_t position_ = -1;
};

}  // namespace tarvek::qzp
