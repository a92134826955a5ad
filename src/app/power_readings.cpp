#include "power_readings.h"

#include <cctype>
#include <vector>

namespace occlp {

namespace {

// A token: one character of + - * / ^ ( ) ;, or an operand's word (a
// number, a name), with where it begins and ends in the text.
struct token {
    char kind; // the character, 'w' for a word
    std::size_t begin, end;
};

std::vector<token> tokens_of(const std::string& text)
{
    std::vector<token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = text[i];
        if (std::isalnum(c) || c == '.' || c == '_') {
            // A number with its exponent ("1e-5") or a name: one word.
            const std::size_t begin = i;
            const bool number = std::isdigit(c);
            while (i < text.size()) {
                const unsigned char d = text[i];
                const bool sign_of_exponent = number && (d == '+' || d == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E');
                if (!(std::isalnum(d) || d == '.' || d == '_' || sign_of_exponent)) break;
                ++i;
            }
            tokens.push_back({'w', begin, i});
        } else {
            tokens.push_back({static_cast<char>(c), i, i + 1});
            ++i;
        }
    }
    return tokens;
}

std::string without_blanks(const std::string& text)
{
    std::string kept;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) kept += c;
    return kept;
}

// What an operand is at its top, unparenthesised: negated, a power, or
// anything else; and the text it spans.
struct operand {
    enum { plain, negated, power } top = plain;
    std::size_t begin = 0, end = 0;
};

// Precedence climbing in the grammar's order: + -, then * /, then ^ (from
// the left), then unary minus, tightest.
class reader {
public:
    // The text without white space, which separates no two operands of a
    // text that parses.
    explicit reader(const std::string& text) : text_(without_blanks(text)), tokens_(tokens_of(text_)) {}

    std::optional<std::string> first_surprise()
    {
        sum();
        return surprise_;
    }

private:
    bool at(char kind) const { return k_ < tokens_.size() && tokens_[k_].kind == kind; }
    std::size_t here() const { return k_ < tokens_.size() ? tokens_[k_].begin : text_.size(); }
    std::size_t last_end() const { return k_ > 0 ? tokens_[k_ - 1].end : 0; }
    std::string span(const operand& x) const { return text_.substr(x.begin, x.end - x.begin); }

    // Operands joined from the left by either of two operators, each
    // read by `next`.
    operand joined(char a, char b, operand (reader::*next)())
    {
        operand x = (this->*next)();
        while (at(a) || at(b)) {
            ++k_;
            const operand y = (this->*next)();
            x = {operand::plain, x.begin, y.end};
        }
        return x;
    }
    operand sum() { return joined('+', '-', &reader::product); }
    operand product() { return joined('*', '/', &reader::power); }

    operand power()
    {
        operand x = unary();
        operand exponent; // the chain's last, for a^(b^c)
        while (at('^')) {
            ++k_;
            const operand y = unary();
            if (!surprise_ && x.top == operand::negated)
                surprise_ = reads_as(x, y) + ": write -(" + text_.substr(x.begin + 1, y.end - x.begin - 1) + ") or (" +
                            span(x) + ")^" + span(y);
            else if (!surprise_ && x.top == operand::power)
                surprise_ = reads_as(x, y) + ": write (" + span(x) + ")^" + span(y) + " or " +
                            text_.substr(x.begin, exponent.begin - x.begin) + "(" + span(exponent) + "^" + span(y) + ")";
            x = {operand::power, x.begin, y.end};
            exponent = y;
        }
        return x;
    }

    std::string reads_as(const operand& x, const operand& y) const
    {
        return "\"" + span(x) + "^" + span(y) + "\" reads as (" + span(x) + ")^" + span(y);
    }

    operand unary()
    {
        const std::size_t begin = here();
        if (at('-')) {
            ++k_;
            const operand y = unary();
            return {operand::negated, begin, y.end};
        }
        if (at('(')) {
            ++k_;
            sum();
            if (at(')')) ++k_;
            return {operand::plain, begin, last_end()};
        }
        if (at('w')) {
            ++k_;
            if (at('(')) { // a function's argument
                ++k_;
                sum();
                if (at(')')) ++k_;
            }
            return {operand::plain, begin, last_end()};
        }
        if (k_ < tokens_.size()) ++k_; // what the parser refuses is not ours to say
        return {operand::plain, begin, last_end()};
    }

    const std::string text_;
    std::vector<token> tokens_;
    std::size_t k_ = 0;
    std::optional<std::string> surprise_;
};

} // namespace

std::optional<std::string> surprising_power(const std::string& text) { return reader(text).first_surprise(); }

} // namespace occlp
