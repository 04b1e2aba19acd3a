/*
 * Turns a failed token's status and the preview its scanner kept into one message for the user.
 */
#include "reader/token_scanner.hpp"

#include "io/escape.hpp"

namespace clusterscore {

std::string describeBadToken(const TokenScanner& scanner, TokenStatus status) {
    const std::string quoted = quoteForMessage(scanner.preview, scanner.previewCut);
    if (status == TokenStatus::outOfRange) {
        return "read identifier " + quoted +
               " is out of range (identifiers lie between -2147483648 and 2147483647)";
    }
    // The scanner keeps a token's first bytes whatever they are, so an empty preview means an
    // empty token.
    if (scanner.preview.empty()) {
        return "empty read identifier (two spaces in a row, or a space at the start of the "
               "line); identifiers are separated by single spaces";
    }
    return "invalid read identifier " + quoted + ": it has no decimal digits";
}

}  // namespace clusterscore
