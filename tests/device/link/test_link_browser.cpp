// The parameter browser over a scripted unit: cache loading, local lookups,
// "upd" polling, writes, and lookups without a cache.

#include "FakeUnit.h"

#include "device/link/LinkBrowser.h"
#include "device/link/LinkResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// One call of the browser's change handler, kept so the calls can be compared as a list.
struct Change {
    int id;
    double value;
    bool operator==(const Change& o) const
    {
        // Two NaNs count as equal, so expected NaN changes can be compared.
        return id == o.id && (value == o.value || (std::isnan(value) && std::isnan(o.value)));
    }
};

struct BrowserUnit : FakeUnit {
    LinkBrowser browser{&line.client};
    std::vector<Change> changes;

    BrowserUnit()
    {
        // List replies of many parameters need the T3 interface's large area.
        setBuffer(line.client, 65536, nullptr);
        // Makes the BrowserUnit the context passed to the change handler, which casts it back.
        setUserData(browser, this);
        setChangeHandler(browser, [](void* context, int id, double value) {
            static_cast<BrowserUnit*>(context)->changes.push_back({id, value});
        });
    }

    // Scripts the four list replies; entry k of each list belongs to the k-th id, and every list
    // starts with a comma.
    void lists(const std::string& ids, const std::string& names, const std::string& values, const std::string& attrs)
    {
        replies["browse id"] = ids;
        replies["browse name"] = names;
        replies["browse value"] = values;
        replies["browse attrs"] = attrs;
    }
};

TEST(LinkBrowser, FirstUpdateLoadsTheCacheAndLookupsStayLocal)
{
    BrowserUnit u;
    // The value x is read as 0, and id 12 has an empty attribute, which reads as 0.
    u.lists(",3,7,12", ",Beta,Alpha,Gamma", ",1.5,-2,x", ",1,2,");
    EXPECT_EQ(update(u.browser), LinkOk);
    ASSERT_NE(u.browser.cache, nullptr);
    // One change per cached parameter, in the unit's id order.
    const std::vector<Change> loaded = {{3, 1.5}, {7, -2}, {12, 0}};
    EXPECT_EQ(u.changes, loaded);
    // The first update loads the four lists and sends nothing more.
    const std::vector<std::string> asked = {"browse id", "browse name", "browse value", "browse attrs"};
    EXPECT_EQ(u.requestKeys(), asked);

    EXPECT_EQ(idOf(u.browser, "Alpha"), 7);
    EXPECT_EQ(idOf(u.browser, "Beta"), 3);
    EXPECT_EQ(idOf(u.browser, "Gamma"), 12);
    char name[16];
    EXPECT_STREQ(nameOf(u.browser, 12, name, sizeof name), "Gamma");
    // A four-byte buffer holds three characters plus the terminator.
    EXPECT_STREQ(nameOf(u.browser, 12, name, 4), "Gam");
    EXPECT_EQ(get(u.browser, 3), 1.5);
    EXPECT_EQ(get(u.browser, 12), 0);
    EXPECT_EQ(attributes(u.browser, 7), 2);
    EXPECT_EQ(attributes(u.browser, 12), 0);
    EXPECT_EQ(count(u.browser), 3u);
    int dst[5] = {};
    // Starting at index 1 skips the first of the three ids in the unit's order (3, 7, 12); two
    // remain, though five slots are offered.
    EXPECT_EQ(ids(u.browser, dst, 1, 5), 2u);
    EXPECT_EQ(dst[0], 7);
    EXPECT_EQ(dst[1], 12);
    EXPECT_EQ(lastError(u.line.client), LinkOk);
    // No lookup after loading sent a request.
    EXPECT_EQ(u.requests.size(), asked.size());
}

TEST(LinkBrowser, CacheMissesSetInvalidParameter)
{
    BrowserUnit u;
    u.lists(",3", ",Only", ",4", ",5");
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    const struct {
        const char* what;
        std::function<bool(LinkBrowser&)> lookup;
    } misses[] = {
        {"idOf", [](LinkBrowser& b) { return idOf(b, "Other") == 0; }},
        {"get", [](LinkBrowser& b) { return get(b, 4) == 0; }},
        {"attributes", [](LinkBrowser& b) { return attributes(b, 4) == 0; }},
        {"nameOf",
         [](LinkBrowser& b) {
             // Prefilled, so the check proves nameOf clears the buffer on a miss.
             char name[8] = "junk";
             return std::string(nameOf(b, 4, name, sizeof name)).empty();
         }},
    };
    for (const auto& m : misses) {
        // Clears the error before each lookup, so the check below belongs to that lookup alone.
        setError(u.line.client, LinkOk);
        EXPECT_TRUE(m.lookup(u.browser)) << m.what;
        EXPECT_EQ(lastError(u.line.client), LinkInvalidParameter) << m.what;
    }
    // A hit leaves the error at LinkOk.
    setError(u.line.client, LinkOk);
    EXPECT_EQ(idOf(u.browser, "Only"), 3);
    EXPECT_EQ(lastError(u.line.client), LinkOk);
}

TEST(LinkBrowser, IdOfOnAnEmptyCacheGivesZeroWithInvalidParameter)
{
    BrowserUnit u;
    u.lists("", "", "", "");
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    ASSERT_NE(u.browser.cache, nullptr);
    EXPECT_EQ(count(u.browser), 0u);
    const size_t asked = u.requests.size();
    EXPECT_EQ(idOf(u.browser, "Anything"), 0);
    EXPECT_EQ(lastError(u.line.client), LinkInvalidParameter);
    // An empty loaded cache still answers locally and asks the unit nothing.
    EXPECT_EQ(u.requests.size(), asked) << "an empty cache is still a cache";
}

TEST(LinkBrowser, NamesAgreeingInTheirFirst48CharactersAreTheSame)
{
    BrowserUnit u;
    const std::string stem(48, 'n');
    // The first name is 48 n followed by First; the second is 47 n followed by m, so the two
    // differ within their first 48 characters.
    u.lists(",1,2", "," + stem + "First," + std::string(47, 'n') + "m", ",0,0", ",0,0");
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    // Only the first 48 characters are compared, so stem plus Second finds id 1.
    EXPECT_EQ(idOf(u.browser, (stem + "Second").c_str()), 1);
    EXPECT_EQ(idOf(u.browser, stem.c_str()), 1);
    EXPECT_EQ(idOf(u.browser, (std::string(47, 'n') + "m").c_str()), 2);
    // 47 characters match no stored 48-character prefix.
    EXPECT_EQ(idOf(u.browser, std::string(47, 'n').c_str()), 0);
    char name[64];
    // The stored name is cut to 48 characters.
    EXPECT_EQ(std::string(nameOf(u.browser, 1, name, sizeof name)), stem);
}

TEST(LinkBrowser, ManyNamesSortAndAllBeFound)
{
    BrowserUnit u;
    std::string ids, names, zeros;
    std::vector<std::pair<int, std::string>> entries;
    unsigned seed = 12345;
    // A fixed seed gives the same 600 names every run; unsigned arithmetic wraps, and the _id
    // suffix keeps every name unique.
    for (int id = 1; id <= 600; ++id) {
        seed = seed * 1103515245 + 12345;
        const std::string name = "p" + std::to_string(seed % 100000) + "_" + std::to_string(id);
        entries.emplace_back(id, name);
        ids += "," + std::to_string(id);
        names += "," + name;
        zeros += ",0";
    }
    u.lists(ids, names, zeros, zeros);
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    for (const auto& [id, name] : entries)
        ASSERT_EQ(idOf(u.browser, name.c_str()), id) << name;
    // The cache must be in ascending name order.
    for (size_t k = 1; k < u.browser.cacheCount; ++k)
        EXPECT_LE(std::string(u.browser.cache[k - 1].head.nameRef), std::string(u.browser.cache[k].head.nameRef));
}

TEST(LinkBrowser, UpdPairsChangeOnlyCachedValues)
{
    // The cache holds id 1 = 10 and id 2 = 20.
    const struct {
        const char* upd;
        std::vector<Change> changes;
        double value1, value2;
    } cases[] = {
        {",3,99", {}, 10, 20},                                        // an id not in the cache changes nothing
        {",9,5.5,2,20,1,11", {{1, 11}}, 11, 20},                      // unknown and unchanged pairs are skipped
        {",0,1,4", {{1, 4}}, 4, 20},                                  // an id item reading 0 is no id
        {",2,-nan,2,-nan,1,x", {{2, NAN}, {2, NAN}, {1, 0}}, 0, NAN}, // NaN: always a change
        {",2", {}, 10, 20},                                           // an id without a value
    };
    // A fresh unit per case, so each case starts from 10 and 20.
    for (const auto& c : cases) {
        BrowserUnit u;
        u.lists(",1,2", ",a,b", ",10,20", ",0,0");
        ASSERT_EQ(loadCache(u.browser), LinkOk);
        // The upd reply is read as id, value pairs.
        u.replies["upd"] = c.upd;
        EXPECT_EQ(update(u.browser), LinkOk) << c.upd;
        EXPECT_EQ(u.changes, c.changes) << c.upd;
        // Compared through Change so an expected NaN matches.
        EXPECT_TRUE((Change{1, get(u.browser, 1)} == Change{1, c.value1})) << c.upd;
        EXPECT_TRUE((Change{2, get(u.browser, 2)} == Change{2, c.value2})) << c.upd;
    }
}

TEST(LinkBrowser, SetSendsShortestTextAndKeepsTheUnitsAnswer)
{
    BrowserUnit u;
    u.lists(",5", ",v", ",1", ",0");
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    // The unit answers set with a value slightly off the one requested.
    u.custom = [](FakeUnit& unit, const ParsedRequest& r) {
        if (r.command != "set")
            return false;
        unit.answer(r, '=', "0.100000001");
        return true;
    };
    double readBack = -1;
    EXPECT_EQ(set(u.browser, 5, 0.1, &readBack), LinkOk);
    const ParsedRequest& request = u.requests.back();
    ASSERT_EQ(request.args.size(), 2u);
    EXPECT_EQ(request.args[0], "5");
    // 0.1 goes out in its shortest text, not with its full binary expansion.
    EXPECT_EQ(request.args[1], "0.1");
    EXPECT_FALSE(request.quoted[1]);
    EXPECT_EQ(readBack, 0.100000001);
    // The cache takes the unit's answer, not the value asked for.
    EXPECT_EQ(get(u.browser, 5), 0.100000001);
}

TEST(LinkBrowser, SetValueTextFollowsPercentPointFifteenG)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {-1.5e-7, "-1.5e-07"},
        {123456789012345678.0, "1.23456789012346e+17"},
        {1.0 / 3, "0.333333333333333"},
        {42, "42"},
        {-0.0, "-0"},
    };
    for (const auto& c : cases) {
        BrowserUnit u;
        // The reply is keyed by the exact text, so any other rendering goes unanswered and the set
        // times out.
        u.replies["set 1 " + std::string(c.text)] = "1";
        double readBack = 0;
        EXPECT_EQ(set(u.browser, 1, c.value, &readBack), LinkOk) << c.text;
        ASSERT_FALSE(u.requests.empty());
        EXPECT_EQ(u.requests.back().args.back(), c.text);
    }
}

TEST(LinkBrowser, FailedSetLeavesCacheAndGivesZeroReadBack)
{
    BrowserUnit u;
    u.lists(",5", ",v", ",1", ",0");
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    u.custom = [](FakeUnit& unit, const ParsedRequest& r) {
        if (r.command == "set")
            unit.answer(r, '!', "102");
        return r.command == "set";
    };
    double readBack = -1;
    // set returns the unit's code as its result.
    EXPECT_EQ(set(u.browser, 5, 2, &readBack), 102);
    EXPECT_EQ(readBack, 0);
    // The cache keeps the earlier value 1.
    EXPECT_EQ(get(u.browser, 5), 1);
}

TEST(LinkBrowser, ListsLongerThanTheIdListAreCut)
{
    BrowserUnit u;
    std::string names, values, attrs;
    for (int i = 0; i < 200; ++i) {
        names += "," + std::string(60, static_cast<char>('a' + i % 26));
        values += "," + std::to_string(i);
        attrs += "," + std::to_string(i * 3);
    }
    // Two ids against 200 entries in each other list.
    u.lists(",1,2", names, values, attrs);
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    EXPECT_EQ(count(u.browser), 2u);
    char name[80];
    // 60-character names are stored cut to 48.
    EXPECT_EQ(std::string(nameOf(u.browser, 1, name, sizeof name)), std::string(48, 'a'));
    EXPECT_EQ(std::string(nameOf(u.browser, 2, name, sizeof name)), std::string(48, 'b'));
    // Id 2 takes the second entry of each list: value 1, attributes 3.
    EXPECT_EQ(get(u.browser, 2), 1);
    EXPECT_EQ(attributes(u.browser, 2), 3);
}

TEST(LinkBrowser, ListsShorterThanTheIdListLeaveDefaults)
{
    BrowserUnit u;
    // Ids 2 and 3 get no name, ids 2 and 3 no value, and none of the three an attribute.
    u.lists(",1,2,3", ",z", ",7", "");
    ASSERT_EQ(loadCache(u.browser), LinkOk);
    EXPECT_EQ(count(u.browser), 3u);
    EXPECT_EQ(get(u.browser, 1), 7);
    EXPECT_EQ(get(u.browser, 3), 0);
    EXPECT_EQ(attributes(u.browser, 1), 0);
    EXPECT_EQ(idOf(u.browser, "z"), 1);
    // Ids 2 and 3 both have empty names, so either may match.
    const int unnamed = idOf(u.browser, "");
    EXPECT_TRUE(unnamed == 2 || unnamed == 3) << unnamed;
}

TEST(LinkBrowser, AFailedListRequestDropsTheCache)
{
    BrowserUnit u;
    u.lists(",1,2", ",a,b", ",1,2", ",0,0");
    // Only the value list fails, after the id and name lists succeeded.
    u.custom = [](FakeUnit& unit, const ParsedRequest& r) {
        const bool values = r.command == "browse" && !r.args.empty() && r.args[0] == "value";
        if (values)
            unit.answer(r, '!', "44");
        return values;
    };
    // update returns the unit's error code.
    EXPECT_EQ(update(u.browser), 44);
    EXPECT_EQ(u.browser.cache, nullptr);
    EXPECT_EQ(u.browser.cacheCount, 0u);
    EXPECT_TRUE(u.changes.empty());
    // The id list failing leaves no cache either.
    BrowserUnit silent;
    // Without any scripted reply the id list times out.
    EXPECT_EQ(loadCache(silent.browser), LinkTimedOut);
    EXPECT_EQ(silent.browser.cache, nullptr);
}

TEST(LinkBrowser, WithoutACacheEveryLookupAsksTheUnit)
{
    BrowserUnit u;
    // No cache is loaded here; each lookup below sends its own request.
    u.replies["browse attrs 5"] = "17";
    u.replies["browse id Freq"] = "4";
    u.replies["browse name 4"] = "\"Freq\"";
    u.replies["get 4"] = "-3.25e-3";
    u.replies["get 5"] = "on";
    u.replies["browse id"] = ",1,2,3";
    EXPECT_EQ(attributes(u.browser, 5), 17);
    EXPECT_EQ(idOf(u.browser, "Freq"), 4);
    char name[16];
    EXPECT_STREQ(nameOf(u.browser, 4, name, sizeof name), "Freq");
    EXPECT_EQ(get(u.browser, 4), -3.25e-3);
    // on is not a number and reads as 0.
    EXPECT_EQ(get(u.browser, 5), 0);
    EXPECT_EQ(count(u.browser), 3u);
    int dst[4] = {};
    // Index 1 with one slot gives the second id.
    EXPECT_EQ(ids(u.browser, dst, 1, 1), 1u);
    EXPECT_EQ(dst[0], 2);
    EXPECT_EQ(ids(u.browser, dst, 0, 4), 3u);
    // Request words travel quoted, ids bare.
    const ParsedRequest& first = u.requests.front();
    ASSERT_EQ(first.args.size(), 2u);
    EXPECT_TRUE(first.quoted[0]);
    EXPECT_FALSE(first.quoted[1]);
    // Unanswered lookups give 0 and an empty name.
    EXPECT_EQ(get(u.browser, 99), 0);
    // An unanswered request leaves LinkTimedOut.
    EXPECT_EQ(lastError(u.line.client), LinkTimedOut);
    EXPECT_STREQ(nameOf(u.browser, 99, name, sizeof name), "");
    EXPECT_EQ(attributes(u.browser, 99), 0);
    // Answering lookups one at a time never builds a cache.
    EXPECT_EQ(u.browser.cache, nullptr);
}

TEST(LinkBrowser, ARequestFromInsideACallbackReportsInvalidOperation)
{
    // The handler runs while the client waits for its own reply; the
    // browser must not report the client's older success.
    BrowserUnit u;
    // Static because the handler is a captureless lambda.
    static LinkBrowser* browser = nullptr;
    static int seen = -1;
    browser = &u.browser;
    setAnnouncementHandler(u.line.client, [](void*, const char*) { seen = update(*browser); });
    u.custom = [](FakeUnit& unit, const ParsedRequest& r) {
        // The announcement frame, with no sequence and type '>', is queued before the reply, so
        // the handler runs while command still waits.
        unit.line.peer.incoming.push_back(replyFrame(-1, '>', "news") + replyFrame(r.sequence, '=', "1"));
        return true;
    };
    const char* reply = nullptr;
    // command is given a 50 ms timeout.
    EXPECT_EQ(command(u.line.client, &reply, 50, "session?"), LinkOk);
    EXPECT_EQ(seen, LinkInvalidOperation);
    // The nested update sent no request of its own.
    EXPECT_EQ(u.requests.size(), 1u);
}

} // namespace
