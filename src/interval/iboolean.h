// iboolean: a three-valued (Kleene) truth value, with a fourth value for no
// truth value at all.
#ifndef OCCLP_IBOOLEAN_H
#define OCCLP_IBOOLEAN_H

#include <cstdint>

namespace occlp {

// The encoding is part of the interface: true is 0, false is 1.
enum IBOOLEAN : std::int32_t {
    IB_TRUE = 0,
    IB_FALSE = 1,
    IB_INDETERMINATE = 2,
    IB_EMPTY = 3, // the meet of true and false
};

class iboolean {
public:
    iboolean() : value(IB_INDETERMINATE) {}
    iboolean(bool b) : value(b ? IB_TRUE : IB_FALSE) {} // NOLINT: a bool is a decided value
    iboolean(IBOOLEAN v) : value(v) {}                  // NOLINT

    IBOOLEAN value;
};

// False wins, then true needs both; everything else is indeterminate.
iboolean operator&&(iboolean a, iboolean b);
// True wins, then indeterminate wins; otherwise false.
iboolean operator||(iboolean a, iboolean b);
// Swaps true and false; indeterminate for the other values.
iboolean operator!(const iboolean& a);
bool operator==(iboolean a, iboolean b);
bool operator!=(iboolean a, iboolean b);
// The meet: the values both operands allow (indeterminate allows true and
// false, empty allows none), so true with false is IB_EMPTY.
iboolean Inter(iboolean a, iboolean b);

} // namespace occlp

#endif
