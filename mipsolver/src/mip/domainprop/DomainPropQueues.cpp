// The propagation queues saved and restored around tentative changes, and the
// export of the rows and columns whose working values differ from the
// owner's.
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"

namespace mipsolver {

namespace {

// The target is emptied before the source is read, so the two must be distinct lists. The source's
// order is kept, which keeps the queue order too.
void copyList(const IntIndexList& from, IntIndexList& to) {
    to.Clear();
    const int32_t* items = from.Items();
    for (int32_t p = 0; p < from.Nnz(); ++p) to.Add(items[p]);
}

// Whether two (type, key, lower, upper) quadruples agree: bounds the key does
// not use are not compared.
bool sameDomain(uint8_t type, uint8_t key, double lower, double upper, uint8_t type2, uint8_t key2, double lower2,
                double upper2) {
    // The comparison is exact, with no tolerance. With a key that has only a lower bound, (0, 5)
    // and (0, 9) agree, because the upper values are never looked at.
    return type == type2 && key == key2 && (!HasLowerBound(key) || lower == lower2) &&
           (!HasUpperBound(key) || upper == upper2);
}

// Writes the entries of the changed list whose working values differ from
// the owner's, with one side's values; returns the count.
int32_t exportChanged(const IntIndexList& changed, const RowColData& working, const RowColData& owner,
                      bool writeWorking, int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                      double* uppers) {
    const uint8_t* wt = working.GetTypes();
    const uint8_t* wk = working.GetBoundKeys();
    const double* wl = working.GetLowerBounds();
    const double* wu = working.GetUpperBounds();
    const uint8_t* ot = owner.GetTypes();
    const uint8_t* ok = owner.GetBoundKeys();
    const double* ol = owner.GetLowerBounds();
    const double* ou = owner.GetUpperBounds();
    int32_t count = 0;
    const int32_t* items = changed.Items();
    for (int32_t p = 0; p < changed.Nnz(); ++p) {
        const int32_t k = items[p];
        // An index stays in the changed list even when its values have come back to the owner's,
        // so such entries are dropped here. Changed items 3, 7, 9 with 7 back at its old values
        // give indices 3, 9 and a count of 2.
        if (sameDomain(wt[k], wk[k], wl[k], wu[k], ot[k], ok[k], ol[k], ou[k])) continue;
        // The output is packed by count, not by p. The caller's five arrays need room for
        // changed.Nnz() entries, the case where nothing is skipped.
        indices[count] = k;
        // The side chosen does not affect which entries are written, so two exports of the same
        // state list the same indices in the same order and can be paired by position.
        if (writeWorking) {
            types[count] = wt[k];
            keys[count] = wk[k];
            lowers[count] = wl[k];
            uppers[count] = wu[k];
        } else {
            types[count] = ot[k];
            keys[count] = ok[k];
            lowers[count] = ol[k];
            uppers[count] = ou[k];
        }
        ++count;
    }
    return count;
}

}  // namespace

// There is one saved copy of each queue, so a second save replaces the first and saves do not
// nest.
void DomainProp::SaveQueues() {
    copyList(rowQueue, savedRowQueue);
    copyList(colQueue, savedColQueue);
}

// The saved lists are copied, not moved, so the same save can be restored again. Only the queues
// go back; bounds and activities are left as they are.
void DomainProp::RestoreQueues() {
    copyList(savedRowQueue, rowQueue);
    copyList(savedColQueue, colQueue);
}

int32_t DomainProp::exportRows(bool working, int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                               double* uppers) const {
    return exportChanged(changedRows, rowData, *rowSource, working, indices, types, keys, lowers, uppers);
}

int32_t DomainProp::exportColumns(bool working, int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                                  double* uppers) const {
    return exportChanged(changedCols, colData, *colSource, working, indices, types, keys, lowers, uppers);
}

// Passing false selects the owner's values for the rows that differ, that is, what they were
// before the working changes.
int32_t DomainProp::GetChangedRows(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                                   double* uppers) const {
    return exportRows(false, indices, types, keys, lowers, uppers);
}

int32_t DomainProp::GetChangedColumns(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                                      double* uppers) const {
    return exportColumns(false, indices, types, keys, lowers, uppers);
}

// Passing true selects the working values for the same rows that GetChangedRows lists.
int32_t DomainProp::GetPropagatedRows(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                                      double* uppers) const {
    return exportRows(true, indices, types, keys, lowers, uppers);
}

int32_t DomainProp::GetPropagatedColumns(int32_t* indices, uint8_t* types, uint8_t* keys, double* lowers,
                                         double* uppers) const {
    return exportColumns(true, indices, types, keys, lowers, uppers);
}

}  // namespace mipsolver
