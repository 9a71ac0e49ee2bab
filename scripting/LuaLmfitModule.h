#pragma once

// The Lua module `lmfit`: fits a Lorentzian peak on a constant offset,
//   f(x) = a0 + a * (gamma / 2) / ((gamma / 2)^2 + (x - x0)^2),
// to the points of a table {x = {...}, y = {...}} by Levenberg-Marquardt
// least squares, and writes the fitted a0, |a|, x0, |gamma|, the height
// f(x0) - a0 and, when the table asks with a `fit` field, the fitted curve
// back into that table. Nothing is written unless the fit converged.

#include <lua.hpp>

#include <span>

// Pushes the `lmfit` function module table.
void pushLmfitModule(lua_State* L);

namespace lmfit {

// The parameters in the order the minimiser sees them.
struct Lorentzian {
    double a0 = 0;    // offset
    double a = 0;     // area
    double x0 = 0;    // centre
    double gamma = 0; // full width at half maximum

    double at(double x) const;
};

// Fits from the initial parameters in p; true and p replaced by the fitted
// values (as the minimiser left them, signs included) when the fit
// converged, false and p unchanged otherwise. x and y have the same size,
// at least 4.
bool fitLorentzian(std::span<const double> x, std::span<const double> y, Lorentzian& p);

} // namespace lmfit
