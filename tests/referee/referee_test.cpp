// The referee's side of the cloud against a real cloud: the copy it takes when a battle opens, the
// verdict and everything a win grants written once, whoever judges and however often, and gold.
// The battle's own run is scripted here (judge_test.cpp plays real replays).

#include <atomic>
#include <mutex>
#include <thread>

#include "cloud/rank_key.hpp"
#include "referee_fixture.hpp"
#include "referee/watch.hpp"

namespace refereetest {
namespace {

using referee::Outcome;
using referee::Result;
using referee::Status;

// A judge that answers with a set outcome and notes what it was asked.
struct ScriptedJudge {
    // A win with 42.5 left and counts of 1, 0 and 1; the same numbers must turn up in the match
    // record.
    Outcome outcome{Result::Won, "", 42.5f, 1, 0, 1};
    // Atomic because some tests run two referees on separate threads that share this judge.
    std::atomic<int> calls{0};
    std::mutex mutex;
    // The layout of the latest call, written under the mutex and read by the tests once battle()
    // has returned.
    std::vector<CharacterPosition> layout;

    // The function keeps a pointer to this object, so the judge has to outlive every referee built
    // from it. The outcome is read at the time of the call.
    referee::JudgeFn fn() {
        return [this](const json&, const referee::ClaimFacts&, const json& stats,
                      const std::vector<CharacterPosition>& fought) {
            EXPECT_TRUE(stats.is_object() && stats.contains("lv1hpDon")) << "the judge gets GameStats";
            ++calls;
            std::lock_guard lock(mutex);
            layout = fought;
            return outcome;
        };
    }
};

// takeOver is how long another referee's copy is respected before this one may take it. The
// default of 30 seconds is longer than these tests need, while 0 takes a copy over at once.
referee::RefereeOptions named(const std::string& name, std::chrono::milliseconds takeOver = std::chrono::seconds(30)) {
    referee::RefereeOptions o;
    o.name = name;
    o.takeOver = takeOver;
    return o;
}

using RefereeWin = RefereeCloud;

TEST_F(RefereeWin, should_judge_against_the_copy_taken_when_the_battle_opened_and_grant_the_win_once) {
    ScriptedJudge judge;
    referee::Referee a(*admin, judge.fn(), named("A"));
    openClaim(false);
    // Without a replay there is nothing to judge yet: the referee stores its copy of the owner and
    // the layout and answers Open.
    EXPECT_EQ(a.battle(claimKey, claim(false)), Status::Open);
    json copy = get("refereeCopies/att/c1");
    EXPECT_EQ(copy["referee"], "A");
    EXPECT_EQ(copy["owner"], "owner1");
    EXPECT_EQ(copy["layout"].size(), 2u);
    EXPECT_EQ(copy["layoutProblem"], "");
    EXPECT_TRUE(copy["takenAt"].is_number()) << copy;

    // The owner stores another defence while the battle is fought: the battle stays the one opened.
    put("owner1/ownedProperties/w1/characterPositions",
        {{"character0", {{"positionX", 0}, {"positionZ", 0}, {"characterSet", 1}}}});
    openClaim(true);
    EXPECT_EQ(a.battle(claimKey, claim()), Status::Done);
    ASSERT_EQ(judge.calls, 1);
    // Two positions, where the owner's node now has one, show that the judge was given the copy
    // and not the present defence.
    ASSERT_EQ(judge.layout.size(), 2u);
    EXPECT_EQ(judge.layout[0].characterSet, 0);
    EXPECT_FLOAT_EQ(judge.layout[0].positionX, 1.5f);
    EXPECT_EQ(judge.layout[1].characterSet, 2);

    json index = get("allOwnedProperties/ w1");
    EXPECT_EQ(index["ownerProperty"], "att");
    EXPECT_EQ(index["ownerName"], "Attila");
    EXPECT_EQ(index["buildingName"], "Bakery");
    EXPECT_EQ(get("att/ownedProperties/w1")["buildingID"], "w1");
    EXPECT_TRUE(get("owner1/ownedProperties/w1").is_null()) << "the former owner's node and defence are gone";
    // 7 + 30 hats, and 5 + 100 coins below. The hats are kept in allUsers as well, so both places
    // have to move together.
    EXPECT_EQ(get("att/playerData/numberOfHats"), 37);
    EXPECT_EQ(get("att/playerData/amountCoins"), 105);
    EXPECT_EQ(get("allUsers/att/numberOfHats"), 37);
    EXPECT_EQ(get("allUsers/att/rankKey"), cloud::rankKey(37, "att"));  // the ranking places the winner
    // The name is still there, so the grant updates single fields and does not replace the
    // player's node.
    EXPECT_EQ(get("allUsers/att/userName"), "att");
    // The ledger counts only what was granted: 30 and 100, without the 7 and 5 the player started
    // with.
    EXPECT_EQ(get("ledgers/att"), (json{{"hats", 30}, {"coins", 100}}));
    json verdict = get("verdicts/att/c1");
    EXPECT_EQ(verdict["result"], "won");
    EXPECT_EQ(verdict["reason"], "");
    EXPECT_EQ(verdict["hats"], 30);
    EXPECT_EQ(verdict["coins"], 100);
    // The totals are the player's figures after the grant, next to the amounts of this win alone.
    EXPECT_EQ(verdict["totals"], (json{{"hats", 37}, {"coins", 105}}));
    EXPECT_EQ(verdict["by"], "referee");
    EXPECT_TRUE(verdict["judgedAt"].is_number());
    EXPECT_TRUE(get("refereeCopies/att/c1").is_null());
    auto matches = matchesOf("att");
    ASSERT_EQ(matches.size(), 1u);
    // matchKey leads from the verdict to its record, which must be the only one for this player.
    EXPECT_EQ(get("allPlayedMatches/" + verdict["matchKey"].get<std::string>()), matches[0]);
    EXPECT_EQ(matches[0], (json{{"buildingName", "Bakery"},
                                {"buildingType", "shop"},
                                {"attackerName", "att"},
                                {"defenderName", "owner1"},
                                {"outcomeMatch", "Winst"},
                                {"time", 42.5},
                                {"coltCount", 1},
                                {"buffBillCount", 0},
                                {"marlonCount", 1}}));

    // Judged again, by the same referee or a new one: nothing more is granted.
    json before = get("");
    EXPECT_EQ(a.battle(claimKey, claim()), Status::Done);
    // With a takeOver of 0 this referee would not wait for anyone, so it is the verdict already
    // written that stops it. Comparing the whole tree with the snapshot catches any write at all,
    // including a new copy or a second match record.
    referee::Referee again(*admin, judge.fn(), named("B", std::chrono::milliseconds(0)));
    EXPECT_EQ(again.battle(claimKey, claim()), Status::Done);
    EXPECT_EQ(judge.calls, 1);
    EXPECT_EQ(get(""), before);
}

TEST_F(RefereeWin, should_grant_once_when_two_referees_judge_the_same_claim_at_once) {
    ScriptedJudge judge;
    openClaim(true);  // finished before any referee saw it open: no copy yet
    // Each thread writes its own element, and the joins come before the reading.
    std::vector<Status> seen(2);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                // Each referee gets a connection of its own, since a Rest serves one thread.
                referee::Rest rest(server->baseUrl(), token);
                referee::Referee r(rest, judge.fn(), named(i == 0 ? "A" : "B"));
                seen[i] = r.battle(claimKey, claim());
            });
        for (auto& t : threads) t.join();
    }
    // Whichever referee gets the copy judges; the other must not even ask the judge.
    EXPECT_EQ(judge.calls, 1);
    // The second referee may arrive while the first still holds the copy (Waiting) or after the
    // verdict is written (Done). Either is right, so only the sum is fixed; the figures below must
    // be those of a single win.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Status::Done) +
                  std::count(seen.begin(), seen.end(), Status::Waiting),
              2);
    EXPECT_EQ(get("verdicts/att/c1")["result"], "won");
    EXPECT_EQ(get("att/playerData/numberOfHats"), 37);
    EXPECT_EQ(get("ledgers/att/hats"), 30);
    EXPECT_EQ(matchesOf("att").size(), 1u);
}

TEST_F(RefereeWin, should_take_over_a_copy_whose_referee_stays_silent_and_judge_it_once) {
    ScriptedJudge judge;
    openClaim(false);
    {
        // This referee goes out of scope right after taking the copy, which stays in the cloud
        // under its name with nobody left to judge it.
        referee::Referee gone(*admin, judge.fn(), named("gone"));
        ASSERT_EQ(gone.battle(claimKey, claim(false)), Status::Open);
    }
    openClaim(true);
    referee::Referee patient(*admin, judge.fn(), named("patient"));
    // The copy is only moments old, far from the 30 seconds this referee grants its holder, so it
    // leaves the battle alone although the replay is there.
    EXPECT_EQ(patient.battle(claimKey, claim()), Status::Waiting) << "another referee holds it";
    EXPECT_EQ(judge.calls, 0);
    referee::Referee quick(*admin, judge.fn(), named("quick", std::chrono::milliseconds(0)));
    // With a wait of 0 the same copy counts as abandoned at once, so this referee takes it over
    // and judges.
    EXPECT_EQ(quick.battle(claimKey, claim()), Status::Done);
    EXPECT_EQ(judge.calls, 1);
    EXPECT_EQ(get("verdicts/att/c1")["result"], "won");
    EXPECT_EQ(get("att/playerData/amountCoins"), 105);
    // The verdict now exists, so the referee that was waiting finishes without a second judgement.
    EXPECT_EQ(patient.battle(claimKey, claim()), Status::Done);
    EXPECT_EQ(judge.calls, 1);
}

TEST_F(RefereeWin, should_refuse_a_win_once_the_index_names_another_owner) {
    ScriptedJudge judge;
    referee::Referee r(*admin, judge.fn(), named("A"));
    openClaim(false);
    ASSERT_EQ(r.battle(claimKey, claim(false)), Status::Open);
    // Changes the index after the copy was taken: the copy still says owner1, the index no longer
    // does. The scripted judge goes on answering Won, so the refusal comes from the check on the
    // owner and not from the battle.
    put("allOwnedProperties/ w1/ownerProperty", "quicker");
    openClaim(true);
    EXPECT_EQ(r.battle(claimKey, claim()), Status::Done);
    json verdict = get("verdicts/att/c1");
    EXPECT_EQ(verdict["result"], "refused");
    EXPECT_EQ(verdict["reason"], referee::kTakenFirst);
    EXPECT_EQ(get("allOwnedProperties/ w1/ownerProperty"), "quicker");
    EXPECT_TRUE(get("att/ownedProperties").is_null());
    // Still the starting figure: a refused win gives no hats, no ledger entry and no match record,
    // yet its copy is cleared like that of a granted one.
    EXPECT_EQ(get("att/playerData/numberOfHats"), 7);
    EXPECT_TRUE(get("ledgers/att").is_null());
    EXPECT_TRUE(matchesOf("att").empty());
    EXPECT_TRUE(get("refereeCopies/att/c1").is_null());
}

TEST_F(RefereeWin, should_record_a_lost_battle_and_a_refused_one_without_anything_changing_hands) {
    // arrange changes the world before the claim is judged and may be empty. matches is the number
    // of match records expected: a lost battle leaves one, a refused one leaves none.
    struct Case {
        const char* name;
        Outcome outcome;
        std::function<void()> arrange;
        const char* result;
        const char* reason;
        std::size_t matches;
    };
    std::vector<Case> cases{
        {"lost", Outcome{Result::Lost, ""}, {}, "lost", "", 1},
        {"refused by the run", Outcome{Result::Refused, referee::kNotAccepted}, {}, "refused", referee::kNotAccepted, 0},
        {"own building", Outcome{Result::Won, ""},
         [this] { put("allOwnedProperties/ w1/ownerProperty", "att"); }, "refused",
         referee::kNotAccepted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing null removes a node. All cases use claim c1, so a verdict left from the previous
        // case would end the next one before it is judged. The owner is put back because a case
        // may change it.
        put("verdicts", nullptr);
        put("allPlayedMatches", nullptr);
        put("allOwnedProperties/ w1/ownerProperty", "owner1");
        if (c.arrange) c.arrange();
        // Read after arrange, so that the comparison below shows only what the referee itself
        // changed.
        json before = get("allOwnedProperties");
        ScriptedJudge judge;
        judge.outcome = c.outcome;
        referee::Referee r(*admin, judge.fn(), named("A"));
        openClaim(true);
        EXPECT_EQ(r.battle(claimKey, claim()), Status::Done);
        json verdict = get("verdicts/att/c1");
        EXPECT_EQ(verdict["result"], c.result);
        EXPECT_EQ(verdict["reason"], c.reason);
        // No totals, because nothing was granted.
        EXPECT_FALSE(verdict.contains("totals"));
        EXPECT_EQ(get("allOwnedProperties"), before);
        EXPECT_EQ(get("att/playerData/numberOfHats"), 7);
        EXPECT_TRUE(get("ledgers/att").is_null());
        auto matches = matchesOf("att");
        ASSERT_EQ(matches.size(), c.matches);
        if (c.matches) {
            // The comparison is exact, so a lost battle's record must have these four fields and
            // none of the building type, time or counts that a win's record has.
            EXPECT_EQ(matches[0], (json{{"buildingName", "Bakery"},
                                        {"attackerName", "att"},
                                        {"defenderName", c.arrange ? "att" : "owner1"},
                                        {"outcomeMatch", "Verlies"}}));
            EXPECT_EQ(get("allPlayedMatches/" + verdict["matchKey"].get<std::string>()), matches[0]);
        }
        EXPECT_TRUE(get("refereeCopies/att/c1").is_null());
    }
}

TEST_F(RefereeWin, should_give_every_match_record_a_key_of_its_own) {
    // Two battles of one player judged one after the other, most often within one second.
    ScriptedJudge judge;
    judge.outcome = Outcome{Result::Lost, ""};
    referee::Referee r(*admin, judge.fn(), named("A"));
    openClaim(true);
    // The same building can be fought over twice here because both battles are lost and w1 stays
    // with owner1.
    put("claims/att/c2", claim());
    ASSERT_EQ(r.battle(claimKey, claim()), Status::Done);
    ASSERT_EQ(r.battle({"att", "c2"}, claim()), Status::Done);
    std::string k1 = get("verdicts/att/c1/matchKey"), k2 = get("verdicts/att/c2/matchKey");
    // Equal keys would let the second record overwrite the first, which the count of two below
    // would also show.
    EXPECT_NE(k1, k2);
    EXPECT_EQ(matchesOf("att").size(), 2u);
}

TEST(MatchKey, should_take_the_first_free_suffix) {
    const std::string s = "2027-01-04 10:00:00";
    // Null stands for no records at all, so the plain stamp is free. In the next check only the
    // suffixed key is taken, which does not matter while the plain one is free.
    EXPECT_EQ(referee::freeMatchKey(s, nullptr), s);
    EXPECT_EQ(referee::freeMatchKey(s, json{{s + " 2", 1}}), s);
    EXPECT_EQ(referee::freeMatchKey(s, json{{s, 1}}), s + " 2");
    // The plain stamp and 2 are taken, so 3 is the answer: the gap is filled, not the number after
    // the highest, 4.
    EXPECT_EQ(referee::freeMatchKey(s, json{{s, 1}, {s + " 2", 1}, {s + " 4", 1}}), s + " 3");
    // A real stamp has the same length as the sample above, 19 characters, even for time 0.
    EXPECT_EQ(referee::matchStamp(0).size(), s.size());
}

using RefereeGold = RefereeCloud;

TEST_F(RefereeGold, should_grant_the_first_collection_at_once_and_the_next_after_a_day) {
    // Two buildings at 3 gold each make every granted collection worth 6.
    put("att/ownedProperties", {{"w1", {{"buildingID", "w1"}}}, {"w2", {{"buildingID", "w2"}}}});
    ScriptedJudge judge;
    referee::Referee r(*admin, judge.fn(), named("A"));
    const std::int64_t day = referee::kCollectionPeriodMs;
    // ledgerGold adds up the grants alone, while figure is the player's own amount and includes
    // the 1 gold from the fixture: 6 and 7 after the first step, 12 and 13 after the third.
    struct Step {
        const char* id;
        std::int64_t opened;
        json verdict;
        std::int64_t ledgerGold, figure;
    };
    // The period runs on the claims' own opening times, so the steps need no waiting. g1 opens at
    // the start and is granted. g2 opens one millisecond short of a day later and is early, with
    // next unchanged. g3 opens at exactly one day, which already counts as due.
    std::vector<Step> steps{
        {"g1", kOpened, {{"result", "granted"}, {"gold", 6}, {"next", kOpened + day}}, 6, 7},
        {"g2", kOpened + day - 1, {{"result", "early"}, {"gold", 0}, {"next", kOpened + day}}, 6, 7},
        {"g3", kOpened + day, {{"result", "granted"}, {"gold", 6}, {"next", kOpened + 2 * day}}, 12, 13},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        json c{{"opened", s.opened}};
        put(std::string("goldClaims/att/") + s.id, c);
        EXPECT_EQ(r.gold({"att", s.id}, c), Status::Done);
        EXPECT_EQ(get(std::string("goldVerdicts/att/") + s.id), s.verdict);
        EXPECT_EQ(get("ledgers/att/gold"), s.ledgerGold);
        EXPECT_EQ(get("att/playerData/amountGold"), s.figure);
        // Looked at again: the same verdict, nothing more.
        EXPECT_EQ(r.gold({"att", s.id}, c), Status::Done);
        // A referee that has not seen the claim before must stop at the stored verdict as well,
        // with the ledger unmoved.
        referee::Referee other(*admin, judge.fn(), named("B"));
        EXPECT_EQ(other.gold({"att", s.id}, c), Status::Done);
        EXPECT_EQ(get("ledgers/att/gold"), s.ledgerGold);
    }
    // The opening time of g3, the last collection granted. Had the early g2 moved this value, g3
    // would have come too soon as well.
    EXPECT_EQ(get("ledgers/att/lastCollection"), kOpened + day);
}

TEST_F(RefereeGold, should_grant_once_when_two_referees_judge_one_collection_at_once) {
    put("att/ownedProperties", {{"w1", {{"buildingID", "w1"}}}});
    json c{{"opened", kOpened}};
    put("goldClaims/att/g1", c);
    ScriptedJudge judge;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            referee::Rest rest(server->baseUrl(), token);
            referee::Referee r(rest, judge.fn(), named(i == 0 ? "A" : "B"));
            // Unlike in a battle, Waiting is not accepted here: both calls must end with Done,
            // whichever of them made the grant.
            EXPECT_EQ(r.gold({"att", "g1"}, c), Status::Done);
        });
    for (auto& t : threads) t.join();
    // One building gives 3, and 1 + 3 = 4 for the player. A double grant would read 6 and 7.
    EXPECT_EQ(get("ledgers/att/gold"), 3);
    EXPECT_EQ(get("att/playerData/amountGold"), 4);
    EXPECT_EQ(get("goldVerdicts/att/g1/result"), "granted");
}

// Waits (bounded: a referee that never judges fails the test instead of hanging it) until every path
// holds a value.
bool awaitValues(referee::Rest& rest, const std::vector<std::string>& paths) {
    // A steady clock, so a change of the system time cannot shorten or stretch the 60 seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        bool all = true;
        // An absent path reads as the text null. Once one path is found empty, the others are not
        // asked for in this round.
        for (const auto& p : paths) all = all && rest.get(p).body != "null";
        if (all) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST_F(RefereeWin, should_judge_claims_as_they_come_by_the_stream_and_after_the_cloud_comes_back) {
    ScriptedJudge judge;
    referee::Rest own(server->baseUrl(), token);  // a Rest serves one thread: the referee has its own
    referee::Referee r(own, judge.fn(), named("A"));
    std::atomic<bool> stop{false};
    // From here until the join, own and r belong to the watching thread; the test uses other
    // connections.
    std::thread watching([&] { referee::watch(own, r, stop); });
    openClaim(false);
    // The replay arrives as a write below the claim, not as a whole new claim, and the watcher has
    // to notice that too.
    put("claims/att/c1/replay", json{{"claim", "c1"}, {"end", 600}});
    put("gp/ownedProperties/w9", {{"buildingID", "w9"}});
    put("goldClaims/gp/g1", {{"opened", kOpened}});
    referee::Rest rest(server->baseUrl(), token);
    // Kept in a variable instead of asserted on the spot: a failing ASSERT leaves the function,
    // and destroying a thread that has not been joined ends the whole process. The asserts
    // therefore come after the join.
    const bool first = awaitValues(rest, {"verdicts/att/c1", "goldVerdicts/gp/g1"});

    // A claim finished while the cloud was away is judged once the stream is back.
    restartCloud();
    json c2 = claim();
    // By now w1 belongs to att, and a win over one's own building is refused, so the second claim
    // needs another building.
    c2["building"] = "w2";
    put("claims/att/c2", c2);
    const bool second = first && awaitValues(rest, {"verdicts/att/c2"});
    stop = true;
    watching.join();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(get("verdicts/att/c1/result"), "won");
    EXPECT_EQ(get("verdicts/att/c2/result"), "won");
    EXPECT_EQ(get("goldVerdicts/gp/g1/gold"), 3);
    // Two wins of 30. Together with the two judge calls below, this shows that the return of the
    // stream did not have the first claim judged or granted again.
    EXPECT_EQ(get("ledgers/att/hats"), 60);
    EXPECT_EQ(judge.calls, 2);
}

}  // namespace
}  // namespace refereetest
