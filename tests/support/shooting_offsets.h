// The shooting's offsets as a proved control's re-simulation reads them.
#ifndef OCCLP_TEST_SHOOTING_OFFSETS_H
#define OCCLP_TEST_SHOOTING_OFFSETS_H

#include <algorithm>
#include <cstddef>

#include "occlp/bracket/control_proof.h"

namespace occlp {

// The middle of the offsets that move control j's value on piece k (the
// stretches of time aside), summed.
inline double value_offset_at_middle(const control_offsets& shot, std::size_t k, std::size_t j)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < shot.controls.size(); ++i)
        if (!shot.stretches[i] && shot.controls[i] == j && std::count(shot.pieces[i].begin(), shot.pieces[i].end(), k))
            sum += shot.offsets[i].mid();
    return sum;
}

} // namespace occlp

#endif
