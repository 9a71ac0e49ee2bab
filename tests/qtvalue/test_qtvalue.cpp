// The bridge between values and Qt types.
#include "tests/core/support/ValueFixtures.h"

#include "qtvalue/QtValue.h"
#include "core/value/ValueObjects.h"

#include <QCoreApplication>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <limits>

using namespace fixtures;
using kest::Value;

// A user type without any conversion.
struct Opaque {
    // The single field only gives the type a value; nothing converts it, so it stands for a type
    // the bridge cannot handle.
    int x = 0;
};
// Declared so that QVariant::fromValue accepts it, which lets fromVariant meet a type it has no
// rule for.
Q_DECLARE_METATYPE(Opaque)

namespace {

// Collects the warnings logged while it lives.
class Warnings
{
public:
    Warnings()
    {
        // The list is static and shared by every instance, so each new collector starts empty.
        s_messages.clear();
        // The previous handler is kept and put back by the destructor; messages are not passed on
        // to it while this one is installed.
        m_previous = qInstallMessageHandler(&handler);
    }
    ~Warnings() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Only warnings are kept; other message types are dropped.
        if (type == QtWarningMsg)
            s_messages.append(text);
    }
    // Static because a Qt message handler is a plain function without an object to reach.
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

// The raw word of a 48-bit integer value, so fromVariant's results can be compared bit for bit.
uint64_t int48Word(int64_t i) { return i48(i).word(); }

// ---- meta types ----

TEST(QtValue, RegisteredUnderItsNames)
{
    QtValue::registerMetaTypes();
    QtValue::registerMetaTypes(); // start-up may run twice in tests: harmless
    // Both the type and its list resolve by their text names.
    EXPECT_EQ(QMetaType::fromName("QtValue"), QMetaType::fromType<QtValue>());
    EXPECT_EQ(QMetaType::fromName("QtValueList"), QMetaType::fromType<QList<QtValue>>());
    EXPECT_STREQ(QMetaType::fromType<QtValue>().name(), "QtValue");
}

TEST(QtValue, ACopyInAVariantSharesTheValue)
{
    const Value l = list({i32(1)});
    {
        const QVariant v = QVariant::fromValue(QtValue(l));
        // The variant holds a QtValue that shares the list object, raising its count from 1 to 2.
        EXPECT_EQ(l.refCount(), 2);
        EXPECT_EQ(v.value<QtValue>().value().object(), l.object());
    }
    // Destroying the variant gives the reference back.
    EXPECT_EQ(l.refCount(), 1);
}

// Q_OBJECT and the moc include at the end of the file give this class its signal.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    // Takes the QtValue by value, so a queued connection has to copy it.
    void carried(QtValue value);
};

TEST(QtValue, TravelsThroughAQueuedSignalToAnotherThread)
{
    // Registration lets the queued connection copy the QtValue argument into the posted event.
    QtValue::registerMetaTypes();
    QThread worker;
    worker.start();
    QObject receiver;
    // With the receiver on the worker thread, the queued lambda runs in that thread's event loop.
    receiver.moveToThread(&worker);

    Carrier carrier;
    // The promise carries the size and the check back to the test thread.
    std::promise<std::pair<int, bool>> received;
    QObject::connect(
        &carrier, &Carrier::carried, &receiver,
        [&](const QtValue& v) {
            const Value& l = v.value();
            // Items are counted from 1, so at(2) is the text "two"; the flag is true only on the
            // worker thread.
            received.set_value({l.size(), QThread::currentThread() == &worker && bytes(l.at(2)) == "two"});
        },
        Qt::QueuedConnection);

    Value l = list({i32(1), str("two")});
    emit carrier.carried(QtValue(l));
    l = Value(); // the queued copy keeps the list alive on its own
    auto f = received.get_future();
    // The 30-second limit ends the test rather than hanging if the call never arrives.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [size, ok] = f.get();
    EXPECT_EQ(size, 2);
    EXPECT_TRUE(ok);
    // The thread is stopped and joined before the QThread object is destroyed.
    worker.quit();
    worker.wait();
}

// ---- texts ----

TEST(QtValue, TextsCrossAsUtf8)
{
    // U+2126 takes three bytes in UTF-8 and the other two non-ASCII letters two each.
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \u2126");
    const Value s = QtValue::fromString(text);
    ASSERT_TRUE(s.isString());
    EXPECT_EQ(bytes(s), text.toUtf8().toStdString());
    EXPECT_EQ(QtValue::toString(s), text);
    // A null QString still becomes a string value, of length 0, not null.
    EXPECT_EQ(QtValue::toString(QtValue::fromString(QString())).size(), 0);
    EXPECT_TRUE(QtValue::fromString(QString()).isString());

    // Bytes pass unchanged, NUL and non-UTF-8 bytes included.
    const QByteArray raw("a\0b\xff", 4);
    const Value r = QtValue::fromByteArray(raw);
    // All four bytes survive, including the embedded NUL.
    EXPECT_EQ(r.size(), 4);
    EXPECT_EQ(QtValue::toByteArray(r), raw);
    const std::string stdRaw("x\0\x80y", 4);
    // The std::string path keeps NUL and 0x80 the same way.
    EXPECT_EQ(QtValue::toStdString(QtValue::fromStdString(stdRaw)), stdRaw);
    EXPECT_EQ(bytes(QtValue::fromStdString(stdRaw)), stdRaw);
}

TEST(QtValue, OtherKindsGiveTheFallback)
{
    // One value of each non-text kind: null, integer, double, list and error.
    const Value others[] = {Value(), i32(3), num(2.5), list({str("a")}), Value::makeError(5, "e")};
    for (const Value& v : others) {
        EXPECT_EQ(QtValue::toString(v, QStringLiteral("fb")), QStringLiteral("fb"));
        EXPECT_EQ(QtValue::toByteArray(v, QByteArray("fb")), QByteArray("fb"));
        EXPECT_EQ(QtValue::toStdString(v, "fb"), "fb");
        // Without a fallback argument the result is a null QString.
        EXPECT_TRUE(QtValue::toString(v).isNull());
    }
}

TEST(QtValue, StringLists)
{
    const QStringList in{QStringLiteral("a"), QString(), QStringLiteral("\u00e9")};
    const Value l = QtValue::fromStringList(in);
    ASSERT_TRUE(l.isList());
    ASSERT_EQ(l.size(), 3);
    // Item 2, from the null QString, is still a string value.
    EXPECT_TRUE(l.at(2).isString());
    // Item 3 holds the two UTF-8 bytes of U+00E9.
    EXPECT_EQ(bytes(l.at(3)), "\xc3\xa9");
    EXPECT_EQ(QtValue::toStringList(l), in);

    // Items of other kinds become empty texts; other kinds an empty list.
    EXPECT_EQ(QtValue::toStringList(list({str("x"), i32(1), Value()})),
              (QStringList{QStringLiteral("x"), QString(), QString()}));
    // A text that is not a list gives an empty list, and so does a map.
    EXPECT_TRUE(QtValue::toStringList(str("x")).isEmpty());
    EXPECT_TRUE(QtValue::toStringList(map({str("a"), str("b")})).isEmpty());
    EXPECT_TRUE(QtValue::fromStringList({}).isList());
}

TEST(QtValue, DisplayStrings)
{
    kest::Unit mV;
    // 4 matches the length of "[mV]".
    ASSERT_TRUE(kest::Unit::parse("[mV]", 4, mV));
    const struct {
        Value value;
        QString text;
    } cases[] = {
        {str("a\"b \xc3\xa9"), QStringLiteral("a\"b \u00e9")}, // bytes as they are, UTF-8 decoded
        {list({i32(1), str("a"), Value()}), QStringLiteral("[1,\"a\",null]")},
        {Value::makeError(65, "bad"), QStringLiteral("[error 65: bad]")},
        {Value::makeError(64), QStringLiteral("64")},
        {num(2.5), QStringLiteral("2.5")},
        {Value::makeVector(1.5, mV), QStringLiteral("1.5[mV]")},
        {Value::makeDate(2020, 1, 2, 3, 4, 5, 250000000), QStringLiteral("2020-01-02T03:04:05.250Z")},
        {Value(), QStringLiteral("null")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtValue::toDisplayString(c.value).toStdString(), c.text.toStdString());
    // Longer than the stream's first 1024 bytes.
    const std::string big(5000, 'x');
    // All 5000 characters come back.
    EXPECT_EQ(QtValue::toDisplayString(Value::makeString(big.data(), int(big.size()))).size(), 5000);
}

// ---- dates ----

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // Builds a UTC QDateTime from its parts, milliseconds last.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(QtValue, DateTimesIntoDates)
{
    // Each case pairs a QDateTime with the expected date word. 1970-01-01, the two earlier times
    // and an invalid QDateTime all give the same 8000000000. The +3600 offset case at 04:04:05 is
    // 03:04:05 UTC and matches the 2020 row. The leap-second rows are one UTC second apart yet
    // 2000000000 apart in value, so the inserted second is counted.
    const struct {
        const char* what;
        QDateTime in;
        uint64_t time;
    } cases[] = {
        {"1970-01-01", utc(1970, 1, 1, 0, 0, 0, 0), 8000000000ull},
        {"before 1970", utc(1969, 12, 31, 23, 59, 59, 0), 8000000000ull},
        {"far before 1970", utc(1600, 1, 1, 0, 0, 0, 0), 8000000000ull},
        {"invalid", QDateTime(), 8000000000ull},
        {"2020 with milliseconds", utc(2020, 1, 2, 3, 4, 5, 250),
         Value::makeDate(2020, 1, 2, 3, 4, 5, 250000000).dateTime()},
        {"one hour east of UTC", QDateTime(QDate(2020, 1, 2), QTime(4, 4, 5, 250), Qt::OffsetFromUTC, 3600),
         Value::makeDate(2020, 1, 2, 3, 4, 5, 250000000).dateTime()},
        {"after the 2017 leap second", utc(2017, 1, 1, 0, 0, 0, 0), 1483228837000000000ull},
        {"before the 2017 leap second", utc(2016, 12, 31, 23, 59, 59, 0), 1483228835000000000ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value d = QtValue::fromDateTime(c.in);
        ASSERT_EQ(d.type(), Value::TypeDate);
        EXPECT_EQ(d.dateTime(), c.time);
    }
}

TEST(QtValue, DatesIntoDateTimes)
{
    // 250999999 ns becomes 250 ms: the fraction is cut, not rounded.
    const QDateTime t = QtValue::toDateTime(Value::makeDate(2020, 1, 2, 3, 4, 5, 250999999));
    EXPECT_EQ(t, utc(2020, 1, 2, 3, 4, 5, 250)); // whole milliseconds
    EXPECT_EQ(t.timeSpec(), Qt::UTC);

    // A leap second is shown as second 59, its fraction kept.
    const Value leap = Value::makeDate(2016, 12, 31, 23, 59, 60, 500000000);
    unsigned y, mo, d, h, mi, s, ns;
    // dateParts reports the leap second as second 60, which QTime cannot hold.
    ASSERT_TRUE(leap.dateParts(y, mo, d, h, mi, s, ns));
    ASSERT_EQ(s, 60u);
    EXPECT_EQ(QtValue::toDateTime(leap), utc(2016, 12, 31, 23, 59, 59, 500));

    const QDateTime fallback = utc(2000, 1, 1, 0, 0, 0, 0);
    // Non-date kinds, even a text that reads as a date, give the fallback.
    for (const Value& v : {Value(), i32(5), str("2020-01-01"), num(1e9)}) {
        EXPECT_EQ(QtValue::toDateTime(v, fallback), fallback);
        // Without a fallback they give an invalid QDateTime.
        EXPECT_FALSE(QtValue::toDateTime(v).isValid());
    }

    // Whole milliseconds go there and back unchanged.
    for (const QDateTime& dt : {utc(1970, 1, 1, 0, 0, 0, 1), utc(1999, 12, 31, 23, 59, 59, 999),
                                utc(2024, 2, 29, 12, 0, 0, 7), utc(2100, 3, 1, 0, 0, 0, 0)})
        EXPECT_EQ(QtValue::toDateTime(QtValue::fromDateTime(dt)), dt) << dt.toString(Qt::ISODateWithMs).toStdString();
}

TEST(QtValue, DatesAsVariants)
{
    const Value d = Value::makeDate(2020, 1, 2, 3, 4, 5, 0);
    // A date becomes a QDateTime variant, in UTC by the comparison below.
    const QVariant v = QtValue::toVariant(d);
    ASSERT_EQ(v.typeId(), QMetaType::QDateTime);
    EXPECT_EQ(v.toDateTime(), utc(2020, 1, 2, 3, 4, 5, 0));
    // And back to the same date word.
    EXPECT_EQ(QtValue::fromVariant(v).dateTime(), d.dateTime());
    // A date alone is the start of its day, as Qt converts it.
    const QDate day(2021, 6, 1);
    EXPECT_EQ(QtValue::fromVariant(QVariant(day)).dateTime(), QtValue::fromDateTime(day.startOfDay()).dateTime());
}

// ---- toVariant ----

struct ToVariantCase {
    const char* what;
    // Each case builds its Value when run.
    std::function<Value()> value;
    int typeId; // QMetaType id; 0 (UnknownType) for an invalid variant
    QVariant expected;
};

TEST(QtValue, ToVariantOfScalars)
{
    // 2^53 as a double: the boundary of exact integers.
    const double two53 = 9007199254740992.0;
    const double inf = std::numeric_limits<double>::infinity();
    // Integral doubles of magnitude up to 2^53 become LongLong, -0.0 as 0, while 2^53 + 2, 1e300,
    // the infinities and fractions stay Double; a vector follows the same rule. Errors and the raw
    // word the case calls a reference give an invalid variant.
    const ToVariantCase cases[] = {
        {"double 3.0", [] { return num(3.0); }, QMetaType::LongLong, QVariant(qlonglong(3))},
        {"double 2.5", [] { return num(2.5); }, QMetaType::Double, QVariant(2.5)},
        {"int32 7", [] { return i32(7); }, QMetaType::LongLong, QVariant(qlonglong(7))},
        {"int48 -2^40", [] { return i48(-(int64_t(1) << 40)); }, QMetaType::LongLong, QVariant(-(qlonglong(1) << 40))},
        {"double -0.0", [] { return num(-0.0); }, QMetaType::LongLong, QVariant(qlonglong(0))},
        {"2^53", [=] { return num(two53); }, QMetaType::LongLong, QVariant(qlonglong(1) << 53)},
        {"-2^53", [=] { return num(-two53); }, QMetaType::LongLong, QVariant(-(qlonglong(1) << 53))},
        {"2^53 + 2", [=] { return num(two53 + 2); }, QMetaType::Double, QVariant(two53 + 2)},
        {"1e300", [] { return num(1e300); }, QMetaType::Double, QVariant(1e300)},
        {"infinity", [=] { return num(inf); }, QMetaType::Double, QVariant(inf)},
        {"-infinity", [=] { return num(-inf); }, QMetaType::Double, QVariant(-inf)},
        {"vector 1.5", [] { return vec(1.5, 1); }, QMetaType::Double, QVariant(1.5)},
        {"vector 4", [] { return vec(4.0, 1); }, QMetaType::LongLong, QVariant(qlonglong(4))},
        {"true", [] { return Value(true); }, QMetaType::Bool, QVariant(true)},
        {"false", [] { return Value(false); }, QMetaType::Bool, QVariant(false)},
        {"string", [] { return str("\xc3\xa4"); }, QMetaType::QString, QVariant(QStringLiteral("\u00e4"))},
        {"code-only error", [] { return Value::makeError(64); }, QMetaType::UnknownType, QVariant()},
        {"error with message", [] { return Value::makeError(64, "x"); }, QMetaType::UnknownType, QVariant()},
        {"reference", [] { return Value::fromWord(0x7ffa000000000001ull); }, QMetaType::UnknownType, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariant v = QtValue::toVariant(c.value());
        EXPECT_EQ(v.typeId(), c.typeId);
        EXPECT_EQ(v.isValid(), c.typeId != QMetaType::UnknownType);
        // Invalid expectations are checked by type id alone above.
        if (c.expected.isValid()) {
            EXPECT_EQ(v, c.expected);
        }
    }
}

TEST(QtValue, NullIsANullPointerVariant)
{
    // Both the default Value and the raw word give a valid variant of type std::nullptr_t that
    // reports isNull().
    for (const Value& v : {Value(), Value::fromWord(0x7ffd000000000000ull)}) {
        const QVariant n = QtValue::toVariant(v);
        EXPECT_TRUE(n.isValid());
        EXPECT_EQ(n.metaType(), QMetaType::fromType<std::nullptr_t>());
        EXPECT_TRUE(n.isNull());
    }
}

TEST(QtValue, FunctionsTravelAsThemselves)
{
    auto* code = new int32_t[1]{9};
    const Value f = Value::makeFunction(0, 0, nullptr, code, 1, nullptr, 0);
    // A function has no Qt counterpart, so the variant holds a QtValue over the same object.
    const QVariant v = QtValue::toVariant(f);
    ASSERT_EQ(v.metaType(), QMetaType::fromType<QtValue>());
    EXPECT_EQ(v.value<QtValue>().value().object(), f.object());
    // fromVariant unwraps it to that object, not a copy.
    EXPECT_EQ(QtValue::fromVariant(v).object(), f.object());
}

TEST(QtValue, ContainersConvertItemByItem)
{
    // A map holding a number, a list of mixed items and a nested map with an error.
    const Value v = map({str("a"), i32(1), str("b"), list({Value(true), num(0.5), str("s"), Value()}), str("c"),
                         map({str("d"), Value::makeError(3)})});
    const QVariant q = QtValue::toVariant(v);
    ASSERT_EQ(q.typeId(), QMetaType::QVariantMap);
    const QVariantMap m = q.toMap();
    // Keys come out in order a, b, c, as QVariantMap sorts them.
    EXPECT_EQ(m.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(m.value(QStringLiteral("a")), QVariant(qlonglong(1)));
    const QVariantList l = m.value(QStringLiteral("b")).toList();
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0], QVariant(true));
    EXPECT_EQ(l[1], QVariant(0.5));
    EXPECT_EQ(l[2], QVariant(QStringLiteral("s")));
    // The null item becomes a std::nullptr_t variant.
    EXPECT_EQ(l[3].metaType(), QMetaType::fromType<std::nullptr_t>());
    const QVariantMap inner = m.value(QStringLiteral("c")).toMap();
    ASSERT_TRUE(inner.contains(QStringLiteral("d")));
    // The error item becomes an invalid variant, but its key is kept.
    EXPECT_FALSE(inner.value(QStringLiteral("d")).isValid());
}

TEST(QtValue, AListThatHoldsItselfStillConverts)
{
    Value l = list({i32(1)});
    l.append(l, true);
    const QVariant q = QtValue::toVariant(l); // finishes: the depth is bounded
    ASSERT_EQ(q.typeId(), QMetaType::QVariantList);
    // Two entries: the 1 and the list's reference to itself.
    EXPECT_EQ(q.toList().size(), 2);
    l.setAt(2, Value(), true); // break the cycle so that the list is freed
}

// ---- fromVariant ----

struct FromVariantCase {
    const char* what;
    QVariant variant;
    std::function<bool(const Value&)> check;
};

// Matches a value by its exact word.
std::function<bool(const Value&)> word(uint64_t w)
{
    return [w](const Value& v) { return v.word() == w; };
}

std::function<bool(const Value&)> plainDouble(double d)
{
    // Matches an unboxed value whose number equals d.
    return [d](const Value& v) { return !v.isBoxed() && v.number() == d; };
}

std::function<bool(const Value&)> text(const char* t)
{
    // Matches a string value with exactly these bytes.
    return [t](const Value& v) { return v.isString() && bytes(v) == t; };
}

TEST(QtValue, FromVariantByType)
{
    // 2^47, one past the largest int48 these cases expect.
    const int64_t two47 = int64_t(1) << 47;
    // Unsigned 32-bit numbers wrap into int32, so 4294967295 becomes -1. A long long uses int48
    // from -2^47 up to 2^47 - 1 and a plain double beyond, so 2^47 and 2^50 are doubles. A float
    // widens to double, char and QChar become UTF-8 text, and a QtValue gives back the value it
    // holds.
    const FromVariantCase cases[] = {
        {"invalid", QVariant(), word(Value().word())},
        {"null pointer", QVariant::fromValue(nullptr), word(Value().word())},
        {"bool", QVariant(true), word(Value(true).word())},
        {"int", QVariant(-3), word(i32(-3).word())},
        {"short", QVariant::fromValue(short(-300)), word(i32(-300).word())},
        {"signed char", QVariant::fromValue((signed char)(-5)), word(i32(-5).word())},
        {"long", QVariant::fromValue(long(-7)), word(i32(-7).word())},
        {"uint 4294967295", QVariant(4294967295u), word(i32(-1).word())},
        {"ushort", QVariant::fromValue((unsigned short)(65535)), word(i32(65535).word())},
        {"uchar", QVariant::fromValue((unsigned char)(200)), word(i32(200).word())},
        {"ulong", QVariant::fromValue((unsigned long)(4000000000u)), word(i32(int32_t(4000000000u)).word())},
        {"longlong 5", QVariant(qlonglong(5)), word(int48Word(5))},
        {"longlong 2^50", QVariant(qlonglong(1) << 50), plainDouble(std::ldexp(1.0, 50))},
        {"longlong -2^47", QVariant(qlonglong(-two47)), word(int48Word(-two47))},
        {"longlong 2^47", QVariant(qlonglong(two47)), plainDouble(double(two47))},
        {"ulonglong 2^47 - 1", QVariant(qulonglong(two47 - 1)), word(int48Word(two47 - 1))},
        {"ulonglong max", QVariant(std::numeric_limits<qulonglong>::max()), plainDouble(18446744073709551615.0)},
        {"double", QVariant(2.5), plainDouble(2.5)},
        {"double 1e300", QVariant(1e300), plainDouble(1e300)},
        {"infinity", QVariant(std::numeric_limits<double>::infinity()),
         plainDouble(std::numeric_limits<double>::infinity())},
        {"float", QVariant(0.5f), plainDouble(0.5)},
        {"QString", QVariant(QStringLiteral("h\u00e9")), text("h\xc3\xa9")},
        {"empty QString", QVariant(QString()), text("")},
        {"QChar", QVariant(QChar(u'\u00e9')), text("\xc3\xa9")},
        {"QByteArray", QVariant(QByteArray("ab")), text("ab")},
        {"char", QVariant::fromValue('A'), text("A")},
        {"QStringList", QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")}),
         [](const Value& v) { return v.isList() && v.size() == 2 && bytes(v.at(2)) == "y"; }},
        {"QVariantList", QVariant(QVariantList{1, QStringLiteral("x"), QVariant(), QVariantList{2.5}}),
         [](const Value& v) {
             // Items: int 1, a text, a null from QVariant(), and a nested list holding 2.5.
             return v.isList() && v.size() == 4 && v.at(1).word() == i32(1).word() && bytes(v.at(2)) == "x" &&
                    v.at(3).isNull() && v.at(4).isList() && v.at(4).at(1).number() == 2.5;
         }},
        {"QList<int>", QVariant::fromValue(QList<int>{4, 5}),
         [](const Value& v) { return v.isList() && v.size() == 2 && v.at(2).word() == i32(5).word(); }},
        {"QtValueList", QVariant::fromValue(QtValueList{QtValue(str("q")), QtValue(i32(2))}),
         [](const Value& v) { return v.isList() && v.size() == 2 && bytes(v.at(1)) == "q"; }},
        {"QMap<QString, int>", QVariant::fromValue(QMap<QString, int>{{QStringLiteral("k"), 3}}),
         [](const Value& v) { return v.isMap() && v.get(str("k")).word() == i32(3).word(); }},
        {"QtValue", QVariant::fromValue(QtValue(str("held"))), text("held")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Warnings warnings;
        const Value v = QtValue::fromVariant(c.variant);
        EXPECT_TRUE(c.check(v)) << "type " << v.type() << " word " << std::hex << v.word();
        // No supported type may log a warning.
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u'\n').toStdString();
    }
}

TEST(QtValue, MapsKeepOnlyWhatConverts)
{
    QVariantMap m;
    m.insert(QStringLiteral("a"), 1);
    // An invalid variant is dropped, key and all.
    m.insert(QStringLiteral("gone"), QVariant());
    m.insert(QStringLiteral("nested"), QVariantMap{{QStringLiteral("x"), QStringLiteral("y")}});
    QVariantHash h;
    h.insert(QStringLiteral("a"), 1);
    h.insert(QStringLiteral("gone"), QVariant());
    // QVariantMap and QVariantHash give the same map.
    for (const QVariant& variant : {QVariant(m), QVariant(h)}) {
        const Value v = QtValue::fromVariant(variant);
        ASSERT_TRUE(v.isMap());
        EXPECT_EQ(v.get(str("a")).word(), i32(1).word());
        EXPECT_FALSE(v.contains(str("gone")));
    }
    const Value v = QtValue::fromVariant(QVariant(m));
    // Only "a" and "nested" remain.
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(bytes(v.get(str("nested")).get(str("x"))), "y");
    // And back: the same map.
    EXPECT_EQ(QtValue::toVariant(v).toMap().value(QStringLiteral("nested")).toMap().value(QStringLiteral("x")),
              QVariant(QStringLiteral("y")));
}

TEST(QtValue, UnconvertibleVariantsGiveNullWithAWarning)
{
    const struct {
        QVariant variant;
        const char* warning;
    } cases[] = {
        {QVariant(QUrl(QStringLiteral("http://example.org/"))), "Failed to cast unrecognized QVariant<QUrl> to Value"},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), "Failed to cast unrecognized QVariant<double> to Value"},
        {QVariant(-std::numeric_limits<double>::quiet_NaN()), "Failed to cast unrecognized QVariant<double> to Value"},
        {QVariant(std::numeric_limits<float>::quiet_NaN()), "Failed to cast unrecognized QVariant<float> to Value"},
        {QVariant::fromValue(Opaque{1}), "Failed to cast unrecognized QVariant<Opaque> to Value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        Warnings warnings;
        const Value v = QtValue::fromVariant(c.variant);
        EXPECT_EQ(v.word(), Value().word());
        // The joined messages must equal the one expected text, so a second warning fails too.
        EXPECT_EQ(warnings.messages().join(u'|').toStdString(), c.warning);
    }
    // Inside a list the item is null and the list stays.
    Warnings warnings;
    // A NaN inside a list turns into a null item in its place.
    const Value l = QtValue::fromVariant(QVariantList{1, QVariant(std::nan(""))});
    ASSERT_TRUE(l.isList());
    EXPECT_EQ(l.size(), 2);
    EXPECT_TRUE(l.at(2).isNull());
    // The list keeps both items and logs one warning.
    EXPECT_EQ(warnings.messages().size(), 1);
}

// ---- sanitizeName ----

TEST(QtValue, SanitizeName)
{
    // Colon, space, tab and NUL become "_", and so does a dot unless allowDot is set; letters,
    // digits and "_" stay, and the result is cut to 64 bytes, as the 70-byte row shows.
    const struct {
        QByteArray in;
        bool allowDot;
        QByteArray out;
    } cases[] = {
        {"a:b.c", false, "a_b_c"},
        {"a:b.c", true, "a_b.c"},
        {"COM3:57600", true, "COM3_57600"},
        {"Az09_", false, "Az09_"},
        {"\xc3\xa9x", false, "__x"}, // bytes above 127 become "_" one by one
        {QByteArray("a b\tc\0d", 7), false, "a_b_c_d"},
        {"", false, ""},
        {QByteArray(70, 'x'), false, QByteArray(64, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeName(c.in, c.allowDot), c.out) << c.in.toStdString();
    }
    // A QString is cut after its UTF-8 encoding: 40 two-byte letters give 64 bytes.
    const QString wide(40, QChar(u'\u00e9'));
    // 40 × 2 = 80 UTF-8 bytes, each above 127 and so "_", cut to 64.
    EXPECT_EQ(sanitizeName(wide, false), QByteArray(64, '_'));
    // With allowDot the dot survives.
    EXPECT_EQ(sanitizeName(QStringLiteral("sn:123.x"), true), QByteArray("sn_123.x"));
}

} // namespace

#include "test_qtvalue.moc"
