#include "scripting/LuaLmfitModule.h"

#include "scripting/LuaModule.h"
#include "scripting/LuaSequence.h"
#include "scripting/lua/LuaBind.h"

#include <cminpack.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace lmfit {

namespace {

constexpr int kParameters = 4;
constexpr int kLeastPoints = 4;

// The minimiser's settings: the usual double-precision defaults of a
// Levenberg-Marquardt fit, tolerances and difference step 30 machine
// epsilons, step bound 100, at most 100 evaluations per parameter and one
// more, parameters scaled by the minimiser itself, no progress calls.
constexpr double kTolerance = 30 * DBL_EPSILON;
constexpr double kDifferenceStep = 30 * DBL_EPSILON;
constexpr double kStepBound = 100;
constexpr int kMaxEvaluations = 100 * (kParameters + 1);
constexpr int kScaleItself = 1;
constexpr int kNoProgressCalls = 0;

struct Data {
    std::span<const double> x;
    std::span<const double> y;
    bool nonFinite = false;
};

// Residuals y - f(x). A residual that is not finite stops the minimiser:
// nothing sensible can follow from it.
int residuals(void* p, int m, int, const double* parameters, double* out, int)
{
    auto* data = static_cast<Data*>(p);
    const Lorentzian model{parameters[0], parameters[1], parameters[2], parameters[3]};
    for (int i = 0; i < m; ++i) {
        out[i] = data->y[size_t(i)] - model.at(data->x[size_t(i)]);
        if (!std::isfinite(out[i])) {
            data->nonFinite = true;
            return -1;
        }
    }
    return 0;
}

// How the minimiser's outcome maps to a converged fit. MINPACK's info:
//   1, 2, 3  the sum of squares, the parameters, or both met the
//            tolerance: converged;
//   4        the residuals are orthogonal to the Jacobian's columns: a
//            trapped fit, unless the residuals are exactly zero (an exact
//            model, which the usual found-zero outcome reports as success);
//   5        the evaluations ran out;
//   6, 7, 8  a tolerance is too small for any further progress;
//   0        improper input; negative: the residual function stopped it.
bool converged(int info, double residualNorm, bool nonFinite)
{
    if (nonFinite || info < 0)
        return false;
    if (info >= 1 && info <= 3)
        return true;
    return residualNorm <= DBL_MIN;
}

} // namespace

double Lorentzian::at(double x) const { return gamma * 0.5 / (gamma * gamma * 0.25 + (x - x0) * (x - x0)) * a + a0; }

bool fitLorentzian(std::span<const double> x, std::span<const double> y, Lorentzian& p)
{
    const int m = int(y.size());
    if (m < kLeastPoints || x.size() != y.size())
        return false;
    Data data{x, y};
    double parameters[kParameters] = {p.a0, p.a, p.x0, p.gamma};
    std::vector<double> fvec(static_cast<size_t>(m)), fjac(static_cast<size_t>(m) * kParameters);
    double diag[kParameters], qtf[kParameters], wa1[kParameters], wa2[kParameters], wa3[kParameters];
    std::vector<double> wa4(static_cast<size_t>(m));
    int ipvt[kParameters];
    int evaluations = 0;
    const int info = lmdif(residuals, &data, m, kParameters, parameters, fvec.data(), kTolerance, kTolerance,
                           kTolerance, kMaxEvaluations, kDifferenceStep, diag, kScaleItself, kStepBound,
                           kNoProgressCalls, &evaluations, fjac.data(), m, ipvt, qtf, wa1, wa2, wa3, wa4.data());
    if (!converged(info, enorm(m, fvec.data()), data.nonFinite))
        return false;
    for (double v : parameters) {
        if (!std::isfinite(v))
            return false;
    }
    p = {parameters[0], parameters[1], parameters[2], parameters[3]};
    return true;
}

} // namespace lmfit

namespace {

// t[key] when it is a number, else the fallback; any other type counts as
// absent.
double numberField(lua_State* L, int table, const char* key, double fallback)
{
    luabind::needStack(L, 1);
    const int type = luabind::getField(L, table, key);
    const double value = type == LUA_TNUMBER ? lua_tonumber(L, -1) : fallback;
    lua_pop(L, 1);
    return value;
}

// The first m numbers of the sequence at index; a non-number is the
// binding's type error.
std::vector<double> numbers(lua_State* L, int sequence, lua_Integer m)
{
    std::vector<double> out;
    out.reserve(size_t(m));
    for (lua_Integer i = 1; i <= m; ++i)
        out.push_back(luasequence::numberAt(L, sequence, i, 1));
    return out;
}

void setNumber(lua_State* L, int table, const char* key, double value)
{
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, table);
}

int lorentzian(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
        luabind::argumentError(L, 1, luabind::kNotTableLike);
    const int t = 1;
    luabind::needStack(L, 4);
    if (luabind::getField(L, t, "x") == LUA_TNIL || luabind::getField(L, t, "y") == LUA_TNIL) {
        lua_pushnil(L);
        return 1;
    }
    const int xs = lua_gettop(L) - 1;
    const int ys = xs + 1;
    const lua_Integer m = std::min(luasequence::lengthOf(L, ys), luasequence::lengthOf(L, xs));
    if (m < 4) {
        lua_pushnil(L);
        return 1;
    }
    luasequence::pushElement(L, ys, 1);
    const double firstY = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    lmfit::Lorentzian p{numberField(L, t, "a0", firstY), numberField(L, t, "a", 30), numberField(L, t, "x0", 0),
                        numberField(L, t, "gamma", 400)};
    const std::vector<double> x = numbers(L, xs, m);
    const std::vector<double> y = numbers(L, ys, m);
    if (!lmfit::fitLorentzian(x, y, p)) {
        lua_pushnil(L);
        return 1;
    }
    p.a = std::fabs(p.a);
    p.gamma = std::fabs(p.gamma);

    luabind::needStack(L, 3);
    if (luabind::getField(L, t, "fit") != LUA_TNIL) {
        lua_createtable(L, int(m), 0);
        for (lua_Integer i = 0; i < m; ++i) {
            lua_pushnumber(L, p.at(x[size_t(i)]));
            lua_rawseti(L, -2, i + 1);
        }
        lua_pushstring(L, "fit");
        lua_insert(L, -2);
        lua_rawset(L, t);
    }
    lua_pop(L, 1);
    setNumber(L, t, "a0", p.a0);
    setNumber(L, t, "a", p.a);
    setNumber(L, t, "x0", p.x0);
    setNumber(L, t, "gamma", p.gamma);
    setNumber(L, t, "height", p.at(p.x0) - p.a0);
    lua_pushboolean(L, 1);
    return 1;
}

constexpr luabind::Member kFunctions[] = {
    {"lorentzian", luabind::wrap<lorentzian>},
};

} // namespace

void pushLmfitModule(lua_State* L) { luamodule::pushFunctionModule(L, kFunctions); }
