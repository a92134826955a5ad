#!/usr/bin/env python3
"""Solves examples/riccati.toml from Python: the bracket of its optimal cost
tanh 1, the proved lower bound W of the value function at the start, and a
picture of the proved control (matplotlib, where it is installed).

    PYTHONPATH=<prefix>/lib/python3/dist-packages python3 examples/python/solve_riccati.py
"""
import logging
import math
import os

import occlp

logging.basicConfig(level=logging.INFO, format="%(name)s: %(message)s")
here = os.path.dirname(os.path.abspath(__file__))
problem = occlp.read_problem(os.path.join(here, "..", "riccati.toml"))
result = occlp.solve(problem, method="moments", tolerance=1e-8)
print(f"{problem.name}: {result.lower:.12g} <= optimal cost <= {result.upper:.12g} "
      f"(tanh 1 = {math.tanh(1):.12g}), {result.method} in {result.seconds:.2f} s")
print(f"W(0, 1) = {result.value_function(0.0, 1.0):.12g}")

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no picture")
else:
    control = result.control
    plt.plot(control.times, control.values[:, 0], label="proved control u(t)")
    plt.xlabel("t")
    plt.ylabel("u")
    plt.legend()
    plt.savefig("riccati_control.png", dpi=120)
    print("drew riccati_control.png")
