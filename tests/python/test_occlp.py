"""The Python module occlp: its paths from a file and from a dict, its
results' arrays, and its errors (ValueError with the command line's
message). Run by pytest inside ctest: OCCLP_EXAMPLES names examples/."""
import logging
import math
import os

import numpy as np
import pytest

import occlp

EXAMPLES = os.environ["OCCLP_EXAMPLES"]
TANH1 = math.tanh(1.0)

RICCATI = {
    "name": "riccati",
    "horizon": 1.0,
    "running_cost": "x^2 + u^2",
    "dynamics": {"x": "u"},
    "states": {"x": {"bounds": [-1.5, 1.5], "initial": 1.0}},
    "controls": {"u": {"bounds": [-3.0, 3.0]}},
}


@pytest.fixture(scope="module")
def riccati():
    return occlp.solve(occlp.read_problem(os.path.join(EXAMPLES, "riccati.toml")), method="moments",
                       tolerance=1e-8)


def test_a_file_brackets_tanh_1_and_its_w_meets_it_at_the_start(riccati):
    r = riccati
    assert r.method == "moments" and r.status == "bracketed"
    assert r.lower <= TANH1 <= r.upper and r.upper - r.lower < 1e-6
    assert abs(r.value_function(0, 1) - TANH1) < 1e-5
    assert r.seconds > 0 and r.order >= 1 and not r.interrupted


def test_w_is_vectorised_and_a_lower_bound_of_the_cost_to_go(riccati):
    t = np.array([0.0, 0.5, 0.9])
    x = np.array([[1.0], [0.5], [-0.3]])
    w = riccati.value_function(t, x)
    assert w.shape == (3,)
    # The value function is tanh(1 - t) x^2.
    assert np.all(w <= np.tanh(1 - t) * x[:, 0] ** 2 + 1e-7)
    with pytest.raises(ValueError, match="shape"):
        riccati.value_function(t, np.ones((2, 1)))


def test_the_control_and_the_enclosure_are_arrays_over_the_horizon(riccati):
    c, tr = riccati.control, riccati.trajectory
    assert c.names == ["u"] and c.values.shape == (len(c.times), 1)
    assert c.times[0] == 0.0 and c.times[-1] == 1.0
    # The optimal feedback u = -tanh(1 - t) x, from x = 1.
    assert abs(c.values[0, 0] + TANH1) < 1e-3
    assert tr.names == ["x"] and tr.lower.shape == tr.upper.shape == (len(tr.start_times), 1)
    assert np.all(tr.lower <= tr.upper) and tr.lower[0, 0] <= 1.0 <= tr.upper[0, 0]


def test_a_dict_solves_as_its_file_does(caplog):
    with caplog.at_level(logging.INFO, logger="occlp"):
        r = occlp.solve(occlp.problem_from_dict(RICCATI), method="moments", tolerance=1e-8)
    assert r.lower <= TANH1 <= r.upper and r.upper - r.lower < 1e-6
    assert any("proved lower bound" in m for m in caplog.messages)


def test_the_adaptive_method_has_no_w():
    r = occlp.solve(occlp.read_problem(os.path.join(EXAMPLES, "fixed_end.toml")), method="adaptive")
    assert r.method == "adaptive" and r.rounds >= 1 and r.lower <= 1.0 <= r.upper
    assert r.value_function(0, 0) is None


def test_a_sweep_gives_a_row_per_point():
    p = occlp.problem_from_dict(RICCATI)
    rows = occlp.sweep(p, {"states.x.initial": (0.5, 1.0, 2)}, method="moments", tolerance=1e-6)
    assert [row["states.x.initial"] for row in rows] == [0.5, 1.0]
    for row in rows:
        optimum = TANH1 * row["states.x.initial"] ** 2
        assert row["lower"] <= optimum <= row["upper"] and row["status"] == "bracketed"


def bad(**changes):
    d = dict(RICCATI, **changes)
    return {k: v for k, v in d.items() if v is not None}


@pytest.mark.parametrize("d, message", [
    (bad(horizon=float("nan")), "horizon must be a finite number, not nan"),
    (bad(running_cost="x^2 + u*(1"), "running_cost"),
    (bad(dynamics=None), "the key \"dynamics\" is missing"),
    (bad(colour="red"), "colour"),
    (bad(horizon=object()), "has no TOML value"),
])
def test_a_bad_dict_raises_value_error_with_the_readers_message(d, message):
    with pytest.raises(ValueError, match=message):
        occlp.problem_from_dict(d)


def test_bad_files_and_arguments_raise_value_error(tmp_path):
    with pytest.raises(ValueError, match="no such file"):
        occlp.read_problem(str(tmp_path / "missing.toml"))
    p = occlp.problem_from_dict(RICCATI)
    for kwargs, message in [({"method": "simplex"}, "adaptive or moments"), ({"method": "grid"}, "grid method"),
                            ({"tolerance": -1.0}, "tolerance"), ({"colour": 1}, "unknown option colour"),
                            ({"order": 99}, "order")]:
        with pytest.raises(ValueError, match=message):
            occlp.solve(p, **kwargs)


def test_the_example_script_runs(tmp_path):
    import subprocess
    import sys
    script = os.path.join(EXAMPLES, "python", "solve_riccati.py")
    done = subprocess.run([sys.executable, script], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "W(0, 1) = 0.7615941" in done.stdout
