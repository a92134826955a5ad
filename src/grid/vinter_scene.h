// The POV-Ray object lines that the linear program's scenes are made of:
// "object{ Macro(a,b,c,d,e,f,g,r ) }", two opposite corners in (t, x, u) scene
// coordinates, then two further arguments, numbers as a default stream writes
// them (so the frame's 1 and 0.01 print as such).
#ifndef OCCLP_VINTER_SCENE_H
#define OCCLP_VINTER_SCENE_H

#include <ostream>

#include "occlp/interval/interval.h"

namespace occlp {

struct scene_scale {
    double t, x, u;
};

inline void scene_line(std::ostream& out, const char* macro, double a, double b, double c, double d, double e, double f,
                       double g, double r)
{
    out << "object{ " << macro << '(' << a << ',' << b << ',' << c << ',' << d << ',' << e << ',' << f << ',' << g
        << ',' << r << " ) }\n";
}

// The box t x u, each axis scaled.
inline void scene_box(std::ostream& out, const char* macro, const interval& t, const interval& x, const interval& u,
                      const scene_scale& scale, double g, double r)
{
    scene_line(out, macro, scale.t * t.inf(), scale.x * x.inf(), scale.u * u.inf(), scale.t * t.sup(),
               scale.x * x.sup(), scale.u * u.sup(), g, r);
}

} // namespace occlp

#endif
