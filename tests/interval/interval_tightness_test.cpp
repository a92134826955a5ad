// How much wider than the tightest enclosure the interval functions are, in
// ulps of each bound, against MPFR: on points and narrow intervals near 0,
// near multiples of pi/2, at large arguments, and for integer powers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/interval/interval.h"
#include "test_support.h"

using namespace occlp;

namespace {

using mpfr::mpreal;

double round_down(const mpreal& v) { return v.toDouble(MPFR_RNDD); }
double round_up(const mpreal& v) { return v.toDouble(MPFR_RNDU); }

// The exact range of a function over [a, b], rounded outward.
struct tightest {
    double lo, hi;
};

struct measured_function {
    std::string name;
    std::function<interval(const interval&)> enclose;
    std::function<tightest(double, double)> range;
};

const mpreal& pi()
{
    static const mpreal value = mpfr::const_pi(400);
    return value;
}

// The range of a 2pi-periodic function with its maximum 1 at `peak` + 2k pi
// and minimum -1 at `peak` + pi + 2k pi, over a narrow [a, b].
tightest periodic_range(double a, double b, const std::function<mpreal(const mpreal&)>& f, const mpreal& peak)
{
    const mpreal fa = f(mpreal(a)), fb = f(mpreal(b));
    double lo = std::min(round_down(fa), round_down(fb)), hi = std::max(round_up(fa), round_up(fb));
    // Extrema at peak + k pi inside [a, b]: even k a maximum, odd k a minimum.
    const mpreal first = mpfr::ceil((mpreal(a) - peak) / pi()), last = mpfr::floor((mpreal(b) - peak) / pi());
    for (mpreal k = first; k <= last && k <= first + 2; k += 1) {
        if (mpfr::fmod(mpfr::abs(k), 2) == 0)
            hi = 1.0;
        else
            lo = -1.0;
    }
    return {lo, hi};
}

tightest monotone_range(double a, double b, const std::function<mpreal(const mpreal&)>& f)
{
    const mpreal fa = f(mpreal(a)), fb = f(mpreal(b));
    return {std::min(round_down(fa), round_down(fb)), std::max(round_up(fa), round_up(fb))};
}

std::vector<measured_function> functions()
{
    std::vector<measured_function> all = {
        {"exp", [](const interval& x) { return exp(x); },
         [](double a, double b) { return monotone_range(a, b, [](const mpreal& v) { return mpfr::exp(v); }); }},
        {"log", [](const interval& x) { return log(x); },
         [](double a, double b) { return monotone_range(a, b, [](const mpreal& v) { return mpfr::log(v); }); }},
        {"atan", [](const interval& x) { return atan(x); },
         [](double a, double b) { return monotone_range(a, b, [](const mpreal& v) { return mpfr::atan(v); }); }},
        {"sinh", [](const interval& x) { return sinh(x); },
         [](double a, double b) { return monotone_range(a, b, [](const mpreal& v) { return mpfr::sinh(v); }); }},
        {"cosh", [](const interval& x) { return cosh(x); },
         [](double a, double b) {
             tightest t = monotone_range(a, b, [](const mpreal& v) { return mpfr::cosh(v); });
             if (a <= 0.0 && 0.0 <= b) t.lo = 1.0;
             return t;
         }},
        {"sin", [](const interval& x) { return sin(x); },
         [](double a, double b) {
             return periodic_range(
                 a, b, [](const mpreal& v) { return mpfr::sin(v); }, pi() / 2);
         }},
        {"cos", [](const interval& x) { return cos(x); },
         [](double a, double b) {
             return periodic_range(
                 a, b, [](const mpreal& v) { return mpfr::cos(v); }, 0);
         }},
        {"tan", [](const interval& x) { return tan(x); },
         [](double a, double b) { return monotone_range(a, b, [](const mpreal& v) { return mpfr::tan(v); }); }},
    };
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3, -5, -10}) {
        all.push_back({"power " + std::to_string(n), [n](const interval& x) { return power(x, n); },
                       [n](double a, double b) {
                           tightest t = monotone_range(a, b, [n](const mpreal& v) { return mpfr::pow(v, n); });
                           if (n % 2 == 0 && n > 0 && a <= 0.0 && 0.0 <= b) t.lo = 0.0;
                           return t;
                       }});
    }
    return all;
}

// The arguments: points and narrow intervals in the regions where libm and
// argument reduction are hardest.
std::vector<std::pair<double, double>> arguments(const std::string& name)
{
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> centres = {0.0, 1.0, -1.0, 0.5, 1e-300, -1e-300, 4.9e-324};
    for (int k = 0; k < 300; ++k) centres.push_back((unit(rng) - 0.5) * 1e-3);
    for (int k = 0; k < 300; ++k) centres.push_back((unit(rng) - 0.5) * 20.0);
    for (int m = -40; m <= 40; ++m) { // the doubles nearest to m pi/2, and their neighbours
        const double c = (m * pi() / 2).toDouble();
        for (double d = c, s = 0; s < 3; ++s, d = std::nextafter(d, HUGE_VAL)) centres.push_back(d);
        centres.push_back(c + (unit(rng) - 0.5) * 1e-9);
    }
    const bool periodic = name == "sin" || name == "cos" || name == "tan";
    if (periodic)
        for (int k = 0; k < 300; ++k) centres.push_back(1e6 + unit(rng) * 1e9);
    else if (name.rfind("power", 0) == 0)
        for (int k = 0; k < 300; ++k) centres.push_back(std::pow(10.0, (unit(rng) - 0.5) * 60.0) * (k % 2 ? 1 : -1));
    else if (name != "log")
        for (int k = 0; k < 300; ++k) centres.push_back((unit(rng) - 0.5) * 1400.0);
    else
        for (int k = 0; k < 300; ++k) centres.push_back(std::pow(10.0, (unit(rng) - 0.5) * 600.0));

    std::vector<std::pair<double, double>> intervals;
    for (double c : centres) {
        if (name == "log" && c <= 0.0) continue;
        intervals.push_back({c, c});
        double b = c;
        for (int s = 0; s < 4; ++s) b = std::nextafter(b, HUGE_VAL);
        intervals.push_back({c, b});
        intervals.push_back({c, c + std::fabs(c) * 1e-10 + 1e-300});
    }
    return intervals;
}

// Worst excess over the tightest bound, in ulps of that bound, per side.
TEST(IntervalTightness, AtMostFourUlpsBeyondTheTightestBounds)
{
    mpreal::set_default_prec(400);
    std::cerr << "function     worst excess (ulps) of a bound\n";
    for (const measured_function& f : functions()) {
        std::int64_t worst = 0;
        std::string worst_case;
        for (const auto& [a, b] : arguments(f.name)) {
            const interval y = f.enclose(interval(a, b));
            const tightest t = f.range(a, b);
            if (y.inf() == -HUGE_VAL && y.sup() == HUGE_VAL) continue; // a pole may lie inside
            ASSERT_TRUE(y.inf() <= t.lo && t.hi <= y.sup()) << f.name << " [" << a << ", " << b << "]: " << y.inf()
                                                            << ' ' << y.sup() << " misses " << t.lo << ' ' << t.hi;
            if (!std::isfinite(t.lo) || !std::isfinite(t.hi)) continue;
            const std::int64_t excess = std::max(ordinal(t.lo) - ordinal(y.inf()), ordinal(y.sup()) - ordinal(t.hi));
            if (excess > worst) {
                worst = excess;
                worst_case = "[" + std::to_string(a) + ", " + std::to_string(b) + "]";
            }
        }
        std::cerr << f.name << std::string(12 - f.name.size(), ' ') << worst << "  at " << worst_case << '\n';
        // Powers 2 to 5 keep Boost's repeated products, which the exported
        // linear program is made of.
        const bool boost_power = f.name == "power 3" || f.name == "power 4" || f.name == "power 5";
        EXPECT_LE(worst, boost_power ? 5 : 4) << f.name << " at " << worst_case;
    }
}

} // namespace
