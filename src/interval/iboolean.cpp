/*
 * Combines truth values case by case on the enumerators, since the encoding (true is 0) cannot
 * stand in for a bool; Inter instead maps them to bit sets and intersects those.
 */
#include "occlp/interval/iboolean.h"

namespace occlp {

// Being overloaded, this evaluates both operands; it does not short-circuit.
iboolean operator&&(iboolean a, iboolean b)
{
    if (a.value == IB_FALSE || b.value == IB_FALSE) return IB_FALSE;
    if (a.value == IB_TRUE && b.value == IB_TRUE) return IB_TRUE;
    return IB_INDETERMINATE;
}

iboolean operator||(iboolean a, iboolean b)
{
    if (a.value == IB_TRUE || b.value == IB_TRUE) return IB_TRUE;
    if (a.value == IB_INDETERMINATE || b.value == IB_INDETERMINATE) return IB_INDETERMINATE;
    // IB_EMPTY with false or with itself also ends here.
    return IB_FALSE;
}

iboolean operator!(const iboolean& a)
{
    if (a.value == IB_TRUE) return IB_FALSE;
    if (a.value == IB_FALSE) return IB_TRUE;
    return IB_INDETERMINATE;
}

bool operator==(iboolean a, iboolean b) { return a.value == b.value; }
bool operator!=(iboolean a, iboolean b) { return a.value != b.value; }

namespace {

// The set of truth values a value allows: bit 0 true, bit 1 false.
unsigned possible_values(IBOOLEAN v)
{
    switch (v) {
    case IB_TRUE: return 1u;
    case IB_FALSE: return 2u;
    case IB_INDETERMINATE: return 3u;
    default: return 0u;
    }
}

} // namespace

iboolean Inter(iboolean a, iboolean b)
{
    // True with indeterminate is 1 & 3 = 1, true; true with false is 1 & 2 = 0, empty.
    switch (possible_values(a.value) & possible_values(b.value)) {
    case 1u: return IB_TRUE;
    case 2u: return IB_FALSE;
    case 3u: return IB_INDETERMINATE;
    default: return IB_EMPTY;
    }
}

} // namespace occlp
