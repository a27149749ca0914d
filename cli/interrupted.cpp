/*
 * Helpers for what a command stopped by a signal says: one recognises the status a signal leaves,
 * the other names the outputs left unwritten.
 */
#include "cli/interrupted.h"

#include <cctype>
#include <csignal>

#include "io/interruption.h"
#include "io/text_input.h"

namespace rainex::cli {

bool interrupted_status_of(int status) {
    return status == interrupted_status(SIGINT) || status == interrupted_status(SIGTERM);
}

std::string outputs_not_written(const std::vector<std::pair<std::string, std::string>>& outputs) {
    std::vector<std::string> named;
    for (const auto& [what, path] : outputs)
        if (!path.empty()) named.push_back(what + " " + rainex::quoted(path));
    if (named.empty()) return {};
    std::string text;
    for (std::size_t k = 0; k < named.size(); ++k) {
        // Items are joined with ", " and the last with " and ": for three items, k=1 adds ", " and
        // k=2 adds " and ", giving "A, B and C".
        if (k > 0) text += k + 1 == named.size() ? " and " : ", ";
        text += named[k];
    }
    // text is not empty here because named is not; its first letter is raised since the phrase
    // opens a sentence.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return " " + text +
           (named.size() == 1 ? " was not written; a file of that name is as it was."
                              : " were not written; files of those names are as they were.");
}

}  // namespace rainex::cli
