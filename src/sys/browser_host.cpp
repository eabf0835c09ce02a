#include "sys/browser_host.h"

#include <cstdlib>

namespace sys {

namespace {
IBrowserHost* gHost = nullptr;
}

ScriptedBrowserHost::ScriptedBrowserHost(std::vector<BrowserRequest> script)
    : script_(std::move(script)) {}

bool ScriptedBrowserHost::Parse(const std::string& text, std::vector<BrowserRequest>* script) {
    std::vector<BrowserRequest> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of(" ,", i);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        if (word.empty())
            continue;
        if (word == "quit") {
            out.push_back({BrowserRequest::Quit, 0});
        } else if (word.rfind("match:", 0) == 0 && word.size() > 6 && word.size() <= 13) {
            std::string digits = word.substr(6);
            if (digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            long frames = std::strtol(digits.c_str(), nullptr, 10);
            if (frames < 1 || frames > 1000000)
                return false;
            out.push_back({BrowserRequest::StartMatch, int(frames)});
        } else {
            return false;
        }
    }
    *script = std::move(out);
    return true;
}

bool ScriptedBrowserHost::Open(const std::string& url) {
    opened.push_back(url);
    return true;
}

BrowserRequest ScriptedBrowserHost::Poll() {
    if (next_ >= script_.size())
        return {BrowserRequest::Quit, 0};
    return script_[next_++];
}

void ScriptedBrowserHost::Close() {
    ++closes;
}

void set_browser_host(IBrowserHost* host) {
    gHost = host;
}

IBrowserHost* browser_host() {
    return gHost;
}

} // namespace sys
