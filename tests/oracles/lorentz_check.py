#!/usr/bin/python3
"""Refits the Lorentzian peaks dumped by the curve fit test with scipy's
Levenberg-Marquardt least squares and fails when the two disagree.

Each case holds the points (x, y), the initial values a0, a, x0, gamma, and
what the program reported: whether it converged and the fitted a0, |a|, x0
and |gamma|. The model is

    f(x) = a0 + a * (gamma / 2) / ((gamma / 2)^2 + (x - x0)^2)

fitted with the same settings: tolerances and difference step 30 machine
epsilons, step bound 100, at most 500 evaluations, scaling from the
Jacobian. Both must converge, and every parameter must agree within 1e-6
relative.

Usage: lorentz_check.py <cases.json>      exit 1 and one line per mismatch
"""
import json
import sys

import numpy
from scipy.optimize import least_squares

TOLERANCE = 1e-6
EPS = numpy.finfo(float).eps


def model(p, x):
    a0, a, x0, gamma = p
    return a0 + a * (gamma / 2) / ((gamma / 2) ** 2 + (x - x0) ** 2)


def refit(case):
    x = numpy.array(case["x"], dtype=float)
    y = numpy.array(case["y"], dtype=float)
    init = case["initial"]
    p0 = [init["a0"], init["a"], init["x0"], init["gamma"]]
    result = least_squares(lambda p: y - model(p, x), p0, method="lm",
                           ftol=30 * EPS, xtol=30 * EPS, gtol=30 * EPS,
                           diff_step=numpy.sqrt(30 * EPS), x_scale="jac",
                           max_nfev=500)
    a0, a, x0, gamma = result.x
    return result.status > 0, {"a0": a0, "a": abs(a), "x0": x0, "gamma": abs(gamma)}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    failures = []
    for n, case in enumerate(cases):
        converged, expected = refit(case)
        if not converged:
            failures.append(f"case {n}: the reference fit did not converge")
        if not case["converged"]:
            failures.append(f"case {n}: the program's fit did not converge")
        for key, want in expected.items():
            got = case["fitted"][key]
            if abs(got - want) > TOLERANCE * max(abs(want), 1e-300):
                failures.append(f"case {n}: {key} {got!r}, reference {want!r}")
    for line in failures:
        print(line)
    if not cases:
        print("no cases")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
