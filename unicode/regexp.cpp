// Shell-expression validation and matching.
//
// The matcher walks text and expression together and recurses at each "*"
// (trying every later text position) and at each union (trying every
// alternative followed by the rest of the expression). Its result -1 says
// the text ran out before the expression did; a "*" stops trying later
// positions then, since a shorter text cannot fare better.
//
// The matcher also accepts expressions that were never validated, so it
// never reads past an expression's terminating zero: an unclosed class or
// a trailing "\" is simply a mismatch.
//
// Stars and unions together make the ways to try multiply: in
// "(a|*)(a|*)(a|*)(a|*)(a|*)(a|*)b" every union may take the star, and
// against a hundred "a" a plain walk took seconds, each further union
// multiplying that. One top-level match therefore keeps what it learns
// about unions (their candidates, built once, and their answer at each text
// position), which makes such expressions cheap without changing any
// answer. As a last guard a match has a fixed allowance of work, counted in
// units examined and copied and in candidates built; a match that spends
// it gives up and answers no match. No expression without many stacked
// stars and unions comes near it.

#include "unicode/regexp.h"

#include "unicode/unicode.h"

#include <new>
#include <stddef.h>
#include <stdint.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const unsigned short kStar = '*';
const unsigned short kQuestion = '?';
const unsigned short kDollar = '$';
const unsigned short kCaret = '^';
const unsigned short kTilde = '~';
const unsigned short kBackslash = '\\';
const unsigned short kOpenBracket = '[';
const unsigned short kCloseBracket = ']';
const unsigned short kOpenParen = '(';
const unsigned short kCloseParen = ')';
const unsigned short kBar = '|';
const unsigned short kDash = '-';

// A zero-terminated copy of count units (count + 1 units, zero after them).
unsigned short* terminatedCopy(const unsigned short* units, unsigned int count)
{
    unsigned short* copy = new (std::nothrow) unsigned short[static_cast<size_t>(count) + 1];
    if (copy == nullptr)
        return nullptr;
    for (unsigned int i = 0; i < count; ++i)
        copy[i] = units[i];
    copy[count] = 0;
    return copy;
}

const unsigned short kEmpty[1] = {0};

// Units of work one top-level match may spend (see above), and what the
// allocation of one union candidate counts for.
const unsigned long kMatchAllowance = 1ul << 22;
const unsigned long kCandidateCost = 64;

struct UnitsHash {
    size_t operator()(const std::vector<unsigned short>& units) const
    {
        uint64_t h = 14695981039346656037ull;
        for (unsigned short u : units)
            h = (h ^ u) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

struct PairHash {
    size_t operator()(const std::pair<const unsigned short*, const unsigned short*>& p) const
    {
        return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
};

// The alternatives of one union, each followed by the rest of its
// expression, as zero-terminated texts; empty for an unclosed union.
struct UnionCandidates {
    std::vector<const unsigned short*> candidates;
};

// The work allowance of one top-level match, and what it has learnt.
// Unions are where the ways to try multiply: the candidates of a union are
// built once and kept, equal candidates share one text (so a union that
// follows another is met at the same place whichever alternative led to
// it), and each union's answer at each text position is kept. Every text
// the matcher sees is a suffix of the one top-level text, and every
// expression lives as long as the match, so pointers identify them.
struct MatchState {
    unsigned long left = kMatchAllowance;
    bool exhausted = false;
    std::unordered_set<std::vector<unsigned short>, UnitsHash> texts;
    std::unordered_map<const unsigned short*, UnionCandidates> unions;
    std::unordered_map<std::pair<const unsigned short*, const unsigned short*>, int, PairHash> answers;

    // Takes n units of work; false once the allowance is spent.
    bool spend(unsigned long n)
    {
        if (exhausted || n > left) {
            exhausted = true;
            left = 0;
            return false;
        }
        left -= n;
        return true;
    }
};

int matchWithin(const unsigned short* text, const unsigned short* expression, MatchState& state);
int unionWithin(const unsigned short* text, const unsigned short* expression, MatchState& state);

// A match that ran out of work answers no match, unless it had already
// found one (a match is only ever reported when it was found).
int settled(int result, const MatchState& state)
{
    return state.exhausted && result != RegExp::kMatch ? RegExp::kNoMatch : result;
}

} // namespace

int RegExp::validSubExpression(const unsigned short* expression, unsigned short stop)
{
    int x = 0;
    int count = 0;
    int tildes = 0;
    for (; expression[x] != 0; ++x) {
        const unsigned short c = expression[x];
        if (stop != 0 && c == stop)
            return x;
        switch (c) {
        case kStar:
        case kQuestion:
        case kDollar:
        case kCaret:
            ++count;
            break;
        case kTilde:
            // Only one exclusion part.
            if (tildes != 0)
                return kInvalid;
            ++tildes;
            ++count;
            break;
        case kBackslash:
            if (expression[x + 1] == 0)
                return kInvalid;
            ++x;
            break;
        case kCloseBracket:
        case kCloseParen:
            return kInvalid;
        case kOpenBracket: {
            if (expression[x + 1] == 0 || expression[x + 1] == kCloseBracket)
                return kInvalid;
            ++count;
            // The first member may be anything but "]"; scan from the second.
            int y = x + 2;
            while (expression[y] != kCloseBracket) {
                if (expression[y] == 0)
                    return kInvalid;
                if (expression[y] == kBackslash) {
                    if (expression[y + 1] == 0)
                        return kInvalid;
                    ++y;
                }
                ++y;
            }
            x = y;
            break;
        }
        case kOpenParen: {
            ++count;
            int separators = 0;
            int start = x + 1;
            for (;;) {
                if (expression[start] == kCloseParen)
                    return kInvalid;
                int y = start;
                while (expression[y] != kBar && expression[y] != kCloseParen) {
                    if (expression[y] == 0)
                        return kInvalid;
                    if (expression[y] == kBackslash) {
                        if (expression[y + 1] == 0)
                            return kInvalid;
                        ++y;
                    }
                    ++y;
                }
                const unsigned short found = expression[y];
                if (found == kBar)
                    ++separators;
                int at = validSubExpression(expression + start, found);
                if (at == kInvalid)
                    return kInvalid;
                start += at + 1;
                if (found == kCloseParen)
                    break;
            }
            if (separators == 0)
                return kInvalid;
            x = start - 1;
            break;
        }
        default:
            break;
        }
    }
    if (stop == 0 && count == 0)
        return kNoSpecials;
    if (stop != 0)
        return kInvalid;
    return x;
}

bool RegExp::validRegularExpression(const unsigned short* expression)
{
    return validSubExpression(expression, 0) != kInvalid;
}

bool RegExp::simpleRegularExpression(const unsigned short* expression)
{
    return validSubExpression(expression, 0) == kNoSpecials;
}

int RegExp::shexpressionMatch(const unsigned short* text, const unsigned short* expression)
{
    // The kept candidates and answers need memory; without it the answer
    // is no match, as for any other allocation failure here.
    try {
        MatchState state;
        return settled(matchWithin(text, expression, state), state);
    } catch (...) {
        return kNoMatch;
    }
}

int RegExp::handleUnion(const unsigned short* text, const unsigned short* expression)
{
    try {
        MatchState state;
        return settled(unionWithin(text, expression, state), state);
    } catch (...) {
        return kNoMatch;
    }
}

namespace {

int matchWithin(const unsigned short* text, const unsigned short* expression, MatchState& state)
{
    int x = 0;
    int y = 0;
    int r = 0;
    if (expression[0] != 0) {
        for (;;) {
            if (!state.spend(1))
                return RegExp::kNoMatch;
            const unsigned short e = expression[y];
            if (text[x] == 0 && e != kOpenParen && e != kDollar && e != kStar) {
                r = RegExp::kAborted;
                break;
            }
            switch (e) {
            case kDollar:
                if (text[x] == 0)
                    --x;            // the advance below lands on the terminator again
                else
                    r = RegExp::kNoMatch;
                break;
            case kOpenParen:
                return unionWithin(text + x, expression + y, state);
            case kStar: {
                while (expression[y] == kStar)
                    ++y;
                if (expression[y] == 0)
                    return RegExp::kMatch;
                for (; text[x] != 0; ++x) {
                    int t = matchWithin(text + x, expression + y, state);
                    if (t == RegExp::kMatch)
                        return RegExp::kMatch;
                    if (t == RegExp::kAborted)
                        break;
                }
                if (expression[y] == kDollar && expression[y + 1] == 0 && text[x] == 0)
                    return RegExp::kMatch;
                // A union may match the empty rest of the text.
                if (expression[y] == kOpenParen && text[x] == 0 &&
                    unionWithin(text + x, expression + y, state) == RegExp::kMatch)
                    return RegExp::kMatch;
                r = RegExp::kAborted;
                break;
            }
            case kQuestion:
                break;
            case kOpenBracket: {
                ++y;
                const bool negated = expression[y] == kCaret && expression[y + 1] != kCloseBracket;
                if (negated)
                    ++y;
                bool member = false;
                if (Unicode::isLetter(expression[y]) && expression[y + 1] == kDash &&
                    Unicode::isLetter(expression[y + 2]) && expression[y + 3] == kCloseBracket) {
                    member = text[x] >= expression[y] && text[x] <= expression[y + 2];
                    y += 3;
                } else {
                    for (; expression[y] != kCloseBracket; ++y) {
                        if (!state.spend(1))
                            return RegExp::kNoMatch;
                        if (expression[y] == 0)
                            return RegExp::kNoMatch;            // unclosed class
                        if (expression[y] == text[x])
                            member = true;
                    }
                }
                if (negated == member)
                    r = RegExp::kNoMatch;
                break;
            }
            case kBackslash:
                ++y;
                if (expression[y] == 0)
                    return RegExp::kNoMatch;                    // nothing left to escape
                if (expression[y] != text[x])
                    r = RegExp::kNoMatch;
                break;
            default:
                if (e != text[x])
                    r = RegExp::kNoMatch;
                break;
            }
            if (r != 0)
                break;
            ++x;
            ++y;
            if (expression[y] == 0)
                break;
        }
    }
    if (r == 0)
        return text[x] != 0 ? RegExp::kNoMatch : RegExp::kMatch;
    return r;
}

// Builds the candidates of the union at expression[0] into `out` (left
// empty for an unclosed union); false when the allowance is spent.
bool buildCandidates(const unsigned short* expression, MatchState& state, UnionCandidates& out)
{
    // Find the alternatives of the union at expression[0] and its closing
    // parenthesis, passing over escapes, classes (which end at the first
    // "]" after the "[" or its negating "^", as the matcher reads them) and
    // nested unions.
    int i = 1;
    int depth = 0;
    int close = -1;
    for (;;) {
        const unsigned short c = expression[i];
        if (c == 0)
            return true;                                        // unclosed union
        if (c == kBackslash) {
            if (expression[i + 1] == 0)
                return true;
            i += 2;
        } else if (c == kOpenBracket) {
            int j = i + 1;
            if (expression[j] == kCaret && expression[j + 1] != kCloseBracket)
                ++j;
            while (expression[j] != kCloseBracket) {
                if (expression[j] == 0)
                    return true;
                ++j;
            }
            i = j + 1;
        } else if (c == kOpenParen) {
            ++depth;
            ++i;
        } else if (c == kCloseParen) {
            if (depth == 0) {
                close = i;
                break;
            }
            --depth;
            ++i;
        } else {
            ++i;
        }
    }
    if (!state.spend(static_cast<unsigned long>(close) + 1))
        return false;
    const unsigned short* rest = expression + close + 1;
    const int restLength = Unicode::length(rest);

    // Each alternative is followed by the rest of the expression.
    int begin = 1;
    depth = 0;
    for (i = 1; i <= close; ++i) {
        const unsigned short c = expression[i];
        if (c == kBackslash) {
            ++i;
            continue;
        }
        if (c == kOpenBracket) {
            int j = i + 1;
            if (expression[j] == kCaret && expression[j + 1] != kCloseBracket)
                ++j;
            while (expression[j] != kCloseBracket)
                ++j;
            i = j;
            continue;
        }
        if (c == kOpenParen) {
            ++depth;
            continue;
        }
        if (c == kCloseParen && depth > 0) {
            --depth;
            continue;
        }
        if ((c == kBar && depth == 0) || i == close) {
            const int altLength = i - begin;
            // Building a candidate costs its length and an allocation,
            // which is counted as kCandidateCost units.
            if (!state.spend(static_cast<unsigned long>(altLength + restLength) + kCandidateCost))
                return false;
            std::vector<unsigned short> candidate(expression + begin, expression + begin + altLength);
            candidate.insert(candidate.end(), rest, rest + restLength);
            candidate.push_back(0);
            out.candidates.push_back(state.texts.insert(std::move(candidate)).first->data());
            begin = i + 1;
        }
    }
    return true;
}

int unionWithin(const unsigned short* text, const unsigned short* expression, MatchState& state)
{
    if (!state.spend(1))
        return RegExp::kNoMatch;
    const auto key = std::make_pair(text, expression);
    const auto known = state.answers.find(key);
    if (known != state.answers.end())
        return known->second;
    auto found = state.unions.find(expression);
    if (found == state.unions.end()) {
        UnionCandidates built;
        if (!buildCandidates(expression, state, built))
            return RegExp::kNoMatch;
        found = state.unions.emplace(expression, std::move(built)).first;
    }
    // Copied: matching the candidates may add unions to the table.
    const std::vector<const unsigned short*> candidates = found->second.candidates;
    int answer = candidates.empty() ? RegExp::kNoMatch : RegExp::kAborted;
    for (const unsigned short* candidate : candidates) {
        const int result = matchWithin(text, candidate, state);
        if (result == RegExp::kMatch) {
            answer = RegExp::kMatch;
            break;
        }
        if (result != RegExp::kAborted)
            answer = RegExp::kNoMatch;
    }
    // An answer reached after the allowance ran out may be wrong; it is
    // never asked again, since the whole match then answers no match.
    state.answers.emplace(key, answer);
    return answer;
}

} // namespace

int RegExp::regularExpressionMatch(const unsigned short* text, unsigned int textLength,
                                   const unsigned short* expression, unsigned int expressionLength)
{
    // The text is matched up to its first zero unit but never beyond its
    // length, so unterminated text (such as a string's storage) is safe.
    unsigned short* textCopy = terminatedCopy(text != nullptr ? text : kEmpty, text != nullptr ? textLength : 0);
    unsigned short* copy = terminatedCopy(expression != nullptr ? expression : kEmpty,
                                          expression != nullptr ? expressionLength : 0);
    int matched = 0;
    if (textCopy != nullptr && copy != nullptr) {
        bool excluded = false;
        // The exclusion part follows the last "~" not preceded by "\"; a
        // "~" in the first position is an ordinary unit.
        for (int i = Unicode::length(copy) - 1; i >= 1; --i) {
            if (copy[i] == kTilde && copy[i - 1] != kBackslash) {
                copy[i] = 0;
                excluded = shexpressionMatch(textCopy, copy + i + 1) == kNoMatch;
                break;
            }
        }
        if (!excluded)
            matched = shexpressionMatch(textCopy, copy) == kMatch ? 1 : 0;
    }
    delete[] textCopy;
    delete[] copy;
    return matched;
}

bool RegExp::search(const unsigned short* text, unsigned int textLength,
                    const unsigned short* expression, unsigned int expressionLength)
{
    if (expression == nullptr)
        expressionLength = 0;
    if (text == nullptr)
        textLength = 0;
    unsigned short* copy = terminatedCopy(expression != nullptr ? expression : kEmpty, expressionLength);
    if (copy == nullptr)
        return false;
    const int valid = validSubExpression(copy, 0);
    // An escape is no special character, but the plain comparison would
    // compare the backslash itself: such expressions go to the matcher.
    bool escaped = false;
    for (int i = 0; copy[i] != 0 && !escaped; ++i)
        escaped = copy[i] == kBackslash;
    delete[] copy;
    if (valid == kInvalid)
        return false;
    if (valid == kNoSpecials && !escaped) {
        return Unicode::compare(text, static_cast<int32_t>(textLength),
                                expression, static_cast<int32_t>(expressionLength)) == 0;
    }
    return regularExpressionMatch(text, textLength, expression, expressionLength) == 1;
}
