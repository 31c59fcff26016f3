// A bounded fuzz of the rules parser: broken documents and expressions give a clear error with a
// position inside the document, or rules that judge requests without crashing; nothing else.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "fuzz/rules_sample.hpp"
#include "server/lib/rules.hpp"
#include "server/lib/server.hpp"

namespace {

using cloud::rules::Rules;
using cloud::rules::RulesError;

// Binary mode keeps the bytes as they are. If the file cannot be opened the result is empty, which
// the caller has to check.
std::string shippedRules() {
    std::ifstream in(cloud::kDefaultRulesFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses doc; a parse must either give rules that judge a few requests or a RulesError pointing
// into the document. Returns whether it parsed.
bool tryDocument(const std::string& doc) {
    // A document without a newline has one line, so this is the highest line an error may name.
    std::size_t lines = 1 + static_cast<std::size_t>(std::count(doc.begin(), doc.end(), '\n'));
    try {
        // Parsing alone would not show rules that break only when used, so the sample requests run
        // inside the same try. An exception of another type is not caught here and fails the test.
        Rules rules = Rules::parse(doc);
        rulesfuzz::judgeSample(rules);
        return true;
    } catch (const RulesError& e) {
        EXPECT_GE(e.line(), 1) << doc;
        EXPECT_LE(static_cast<std::size_t>(e.line()), lines) << e.what() << "\n" << doc;
        EXPECT_GE(e.column(), 1) << doc;
        EXPECT_FALSE(e.message().empty()) << doc;
        return false;
    }
}

TEST(CloudRulesFuzz, should_answer_broken_documents_with_a_position_and_never_crash) {
    const std::string base = shippedRules();
    ASSERT_FALSE(base.empty());
    // The fixed seed makes the same build go through the same mutations of the same rules file, so
    // a failure can be repeated.
    std::mt19937 random(14);
    const std::string pieces[] = {"{",  "}",  "[",    "]",    "\"",    "'",       ":",    ",",    "\\", "/*",
                                  "//", "*/", "\n",   "$",    ".",     "(",       ")",    "!",    "&&", "||",
                                  "==", "+",  "null", "true", "\\u12", "\\ud800", "\xC3", "\x01", " "};
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string doc = base;
        int mutations = 1 + static_cast<int>(random() % 4);
        for (int m = 0; m < mutations; ++m) {
            // Runs from 0 to the size inclusive, so text can also be added at the end. The + 1
            // also keeps the modulo off zero once a document has become empty.
            std::size_t at = random() % (doc.size() + 1);
            switch (random() % 4) {
                case 0:
                    doc.erase(at, 1 + random() % 8);
                    break;
                case 1:
                    doc.insert(at, pieces[random() % std::size(pieces)]);
                    break;
                case 2:
                    // Copies up to 39 bytes from one place to another, which gives misplaced but
                    // plausible rules text. An empty document has no position to copy from, hence
                    // the check.
                    if (!doc.empty()) doc.insert(at, doc.substr(random() % doc.size(), random() % 40));
                    break;
                default:
                    // Cuts the document off at this point; later mutations of the round work on
                    // what is left.
                    doc.resize(at);
            }
        }
        parsed += tryDocument(doc) ? 1 : 0;
    }
    EXPECT_GT(parsed, 0);  // some mutations only touch comments or text and still parse
    // If every document parsed, the error path would never have been tried.
    EXPECT_LT(parsed, 3000);
}

TEST(CloudRulesFuzz, should_answer_random_expressions_with_a_position_or_judge_them) {
    // Mostly valid pieces, so that some combinations get past the tokenizer. Among the awkward
    // ones are $nope, which no path in the document binds, 1e400, which is beyond the range of a
    // double, and quotes without a partner.
    const std::string tokens[] = {"auth",
                                  "auth.uid",
                                  "data",
                                  "newData",
                                  "root",
                                  "$uid",
                                  "$nope",
                                  ".child(",
                                  ".parent()",
                                  ".val()",
                                  ".exists()",
                                  ".hasChild(",
                                  ".hasChildren(",
                                  ".isString()",
                                  ".length",
                                  ".beginsWith(",
                                  "(",
                                  ")",
                                  "'w1'",
                                  "' '",
                                  "==",
                                  "!=",
                                  "<",
                                  ">=",
                                  "&&",
                                  "||",
                                  "!",
                                  "+",
                                  "-",
                                  "*",
                                  "%",
                                  "?",
                                  ":",
                                  "[",
                                  "]",
                                  ",",
                                  "1",
                                  "2.5",
                                  "1e400",
                                  "true",
                                  "null",
                                  "now",
                                  ".",
                                  "\\\"",
                                  "x",
                                  "=",
                                  "'"};
    std::mt19937 random(1414);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string expr;
        int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            expr += tokens[random() % std::size(tokens)] + (random() % 3 ? "" : " ");
        std::string doc = "{\"rules\": {\"$uid\": {\"ownedProperties\": {\"$id\": {\n  \".write\": \"" +
                          expr + "\",\n  \".validate\": \"" + expr + "\"}}}}}";
        parsed += tryDocument(doc) ? 1 : 0;
    }
    EXPECT_GT(parsed, 0);
}

TEST(CloudRulesFuzz, should_refuse_expressions_and_documents_too_deep_to_judge) {
    // Only a RulesError counts as refusal; another exception fails the check. The message shows 40
    // characters because the expressions run to hundreds of thousands.
    auto refused = [](const std::string& expr) {
        std::string doc = "{\"rules\": {\".write\": \"" + expr + "\"}}";
        EXPECT_THROW(Rules::parse(doc), RulesError) << expr.substr(0, 40);
    };
    // Apart from their size these expressions are well formed: the parentheses balance and the sum
    // really is 50001. Depth is the reason to refuse them, and it must be noticed before the stack
    // runs out.
    refused(std::string(100000, '(') + "true" + std::string(100000, ')'));
    refused(std::string(100000, '!') + "true");
    std::string sum = "1";
    for (int i = 0; i < 50000; ++i) sum += "+1";
    refused(sum + " == 50001");
    std::string chain = "data";
    for (int i = 0; i < 50000; ++i) chain += ".parent()";
    refused(chain + ".exists()");
    std::string nested;
    // These braces are never closed, so the document is broken as well as deep; the parser must
    // still report that with a RulesError.
    for (int i = 0; i < 100000; ++i) nested += "{\"a\":";
    EXPECT_THROW(Rules::parse("{\"rules\": " + nested), RulesError);
    // Within the limits, long expressions are fine.
    std::string shortSum = "1";
    // 1 plus 100 further ones is 101. This guards against a limit so tight that it refuses
    // ordinary long rules.
    for (int i = 0; i < 100; ++i) shortSum += "+1";
    EXPECT_NO_THROW(Rules::parse("{\"rules\": {\".write\": \"" + shortSum + " == 101\"}}"));
}

}  // namespace
