// The curve fit of scripts: lmfit.lorentzian on exact and noisy peaks, what
// it writes back and when it writes nothing; noisy peaks are refitted by an
// independent least-squares implementation (tests/oracles).

#include "scripting/LuaLmfitModule.h"
#include "scripting/LuaModule.h"
#include "tests/scripting/lua/LuaTestState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

int setUpLmfit(lua_State* L)
{
    pushLmfitModule(L);
    luamodule::registerModule(L, "lmfit");
    return 0;
}

struct LmfitState : LuaTestState {
    LmfitState()
    {
        lua_pushcfunction(L, luabind::wrap<setUpLmfit>);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
    }

    // The global table named, field by field.
    double field(const char* table, const char* key)
    {
        lua_getglobal(L, table);
        lua_getfield(L, -1, key);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 2);
        return value;
    }
};

// Samples of the peak a0 = 1, a = 2, x0 = 5, gamma = 0.5 (height 8) at 41
// points from 3 to 7, in the global table t with the initial values given.
std::string exactPeak(const char* initial)
{
    return std::string("local x, y = {}, {} for i = 0, 40 do local v = 3 + i * 0.1 x[#x + 1] = v "
                       "y[#y + 1] = 1 + 2 * 0.25 / (0.0625 + (v - 5) ^ 2) end t = {x = x, y = y, ") +
           initial + "} ";
}

TEST(Lmfit, FitsAnExactPeakFromNearbyValues)
{
    const struct {
        const char* initial;
        const char* data; // how the samples are changed
    } cases[] = {
        {"a0 = 0.9, a = 2.2, x0 = 5.05, gamma = 0.6", ""},
        // negative area and width: reported as their absolute values
        {"a0 = 0.9, a = -2.2, x0 = 5.05, gamma = -0.6", ""},
        // a dip (a = -2) on the same offset: the area comes back positive, so
        // height and curve are those of the peak
        {"a0 = 1.1, a = -2.2, x0 = 5.05, gamma = 0.6", "for i = 1, #y do y[i] = 2 - y[i] end"},
    };
    for (const auto& c : cases) {
        LmfitState state;
        const std::string code = exactPeak(c.initial) + c.data + " t.fit = true return lmfit.lorentzian(t)";
        ASSERT_EQ(state.results(code), "true") << c.initial;
        EXPECT_NEAR(state.field("t", "a"), 2, 1e-9) << c.initial;
        EXPECT_NEAR(state.field("t", "x0"), 5, 1e-9) << c.initial;
        EXPECT_NEAR(state.field("t", "gamma"), 0.5, 1e-9) << c.initial;
        EXPECT_NEAR(state.field("t", "height"), 8, 1e-8) << c.initial;
        EXPECT_NEAR(state.field("t", "a0"), 1, 1e-9) << c.initial;
        // The curve is the model with the reported (absolute) values.
        EXPECT_EQ(state.results("return #t.fit, math.type(t.fit[1]), math.type(t.a)"), "41,float,float");
        const lmfit::Lorentzian reported{1, 2, 5, 0.5};
        for (int i : {0, 15, 20, 40}) {
            const std::string element = "return t.fit[" + std::to_string(i + 1) + "]";
            ASSERT_EQ(state.run(element), LUA_OK);
            EXPECT_NEAR(lua_tonumber(state.L, 1), reported.at(3 + i * 0.1), 1e-8) << c.initial << " at " << i;
        }
    }
}

TEST(Lmfit, NeedsFourPointsAndFitsTheShorterSequence)
{
    const struct {
        const char* code;
        const char* results;
    } cases[] = {
        {"t = {x = {1, 2, 3}, y = {1, 5, 1}, fit = true} return lmfit.lorentzian(t), t.fit, t.height", "nil,true,nil"},
        {"t = {x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, y = {1, 2, 9, 2, 1}, x0 = 3, gamma = 1, fit = 0} "
         "return lmfit.lorentzian(t), #t.fit",
         "true,5"},
        {"t = {x = {1, 2, 3, 4, 5}, y = {1, 2, 9, 2, 1, 7, 7}, x0 = 3, gamma = 1} "
         "return lmfit.lorentzian(t), t.fit, type(t.height)",
         "true,nil,number"},
        {"t = {y = {1, 2, 9, 2, 1}} return lmfit.lorentzian(t), t.height", "nil,nil"},
        {"t = {x = {1, 2, 9, 2, 1}} return lmfit.lorentzian(t), t.height", "nil,nil"},
        // what does not converge writes nothing
        {"t = {x = {1, 2, 3, 4, 5}, y = {1, 2, 0/0, 2, 1}, a0 = 7, x0 = 3, gamma = 1} "
         "return lmfit.lorentzian(t), t.a0, t.a, t.x0, t.gamma, t.height",
         "nil,7,nil,3,1,nil"},
        {"t = {x = {1, 2, 3, 4, 5}, y = {1, 2, 9, 2, 1}, a = 5, x0 = 3, gamma = math.huge, fit = true} "
         "return lmfit.lorentzian(t), t.a, t.gamma == math.huge, t.fit",
         "nil,5,true,true"},
        // bad coordinates: the type error, the table unchanged
        {"t = {x = {1, 2, '3', 4, 5}, y = {1, 2, 9, 2, 1}, a = 5} return select(2, pcall(lmfit.lorentzian, t)), t.a",
         "bad argument #1 to 'lmfit.lorentzian' (not a numeric type),5"},
        {"t = {x = {1, 2, 3, 4, 5}, y = {1, 2, 9, 2, {}}} return select(2, pcall(lmfit.lorentzian, t)), t.height",
         "bad argument #1 to 'lmfit.lorentzian' (not a numeric type),nil"},
        {"t = {x = 5, y = {1, 2, 9, 2, 1}} return select(2, pcall(lmfit.lorentzian, t))",
         "attempt to get length of a number value"},
        // a sequence behind metamethods is read through them; these exact samples
        // end with zero residuals, which counts as converged
        {"local y = setmetatable({}, {__len = function() return 9 end, __index = function(_, i) "
         "return 1 + 2 * 0.25 / (0.0625 + (i * 0.25 + 4 - 5) ^ 2) end}) "
         "t = {x = {4.25, 4.5, 4.75, 5, 5.25, 5.5, 5.75, 6, 6.25}, y = y, a0 = 0.9, a = 2.2, x0 = 5.05, gamma = 0.6} "
         "return lmfit.lorentzian(t), math.abs(t.x0 - 5) < 1e-9, rawlen(y)",
         "true,true,0"},
        {"lmfit.extra = 1 return lmfit.extra", "nil"},
    };
    for (const auto& c : cases) {
        LmfitState state;
        EXPECT_EQ(state.results(c.code), c.results) << c.code;
    }
}

// Noisy peaks fitted here and by scipy's Levenberg-Marquardt least squares;
// the oracle fails on any disagreement.
TEST(Lmfit, AgreesWithAnIndependentFitOnNoisyPeaks)
{
    std::mt19937 random(20261213);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    QJsonArray cases;
    for (int n = 0; n < 8; ++n) {
        const lmfit::Lorentzian truth{1.0 + n * 0.3, 2.0 + n, 5.0 - n * 0.2, 0.4 + n * 0.1};
        const double noise = 0.01 * (1 + n % 3) * 2 * truth.a / truth.gamma;
        const int points = 30 + 7 * n;
        LmfitState state;
        lua_newtable(state.L);
        lua_newtable(state.L);
        QJsonArray xs, ys;
        for (int i = 0; i < points; ++i) {
            const double x = truth.x0 - 5 * truth.gamma + 10 * truth.gamma * i / (points - 1);
            const double y = truth.at(x) + noise * uniform(random);
            xs.append(x);
            ys.append(y);
            lua_pushnumber(state.L, x);
            lua_rawseti(state.L, -3, i + 1);
            lua_pushnumber(state.L, y);
            lua_rawseti(state.L, -2, i + 1);
        }
        lua_setglobal(state.L, "Y");
        lua_setglobal(state.L, "X");
        const QJsonObject initial{{QStringLiteral("a0"), truth.a0 * 0.9},
                                  {QStringLiteral("a"), truth.a * 1.2},
                                  {QStringLiteral("x0"), truth.x0 + 0.1 * truth.gamma},
                                  {QStringLiteral("gamma"), truth.gamma * 1.3}};
        // The initial values go in exactly as the oracle reads them.
        ASSERT_EQ(state.run("t = {x = X, y = Y}"), LUA_OK);
        for (const QString& key : initial.keys()) {
            lua_getglobal(state.L, "t");
            lua_pushnumber(state.L, initial.value(key).toDouble());
            lua_setfield(state.L, -2, key.toUtf8().constData());
            lua_pop(state.L, 1);
        }
        const bool converged = state.results("return lmfit.lorentzian(t)") == "true";
        EXPECT_TRUE(converged) << "case " << n;
        QJsonObject fitted;
        for (const char* key : {"a0", "a", "x0", "gamma"})
            fitted.insert(QLatin1String(key), state.field("t", key));
        cases.append(QJsonObject{{QStringLiteral("x"), xs},
                                 {QStringLiteral("y"), ys},
                                 {QStringLiteral("initial"), initial},
                                 {QStringLiteral("converged"), converged},
                                 {QStringLiteral("fitted"), fitted}});
    }

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("peaks.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(cases).toJson());
    file.close();

    QProcess oracle;
    oracle.setProcessChannelMode(QProcess::MergedChannels);
    oracle.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(OSC_LORENTZ_ORACLE), path});
    ASSERT_TRUE(oracle.waitForFinished(60000));
    const QByteArray output = oracle.readAll();
    EXPECT_EQ(oracle.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(oracle.exitCode(), 0) << output.constData();
}

} // namespace
