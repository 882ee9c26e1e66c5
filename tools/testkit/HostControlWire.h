#pragma once

// The text both ends of the host control speak (kestrio-wine-host on Linux, the test kit's
// remote hosts under Wine): an answer rule and the recorded requests, one field per line.

#include "testkit/UpdateHost.h"

#include <sstream>
#include <string>
#include <vector>

namespace kestrio::testkit {

inline std::string WriteRule(const AnswerRule& rule)
{
    std::ostringstream out;
    out << rule.status << '\n' << rule.announceLength << '\n' << rule.sliceBytes << '\n' << rule.slicePause.count()
        << '\n' << rule.location << '\n' << (rule.truncateAfter ? std::to_string(*rule.truncateAfter) : "") << '\n'
        << rule.silent << '\n' << rule.endless << '\n'
        << (rule.announcedLength ? std::to_string(*rule.announcedLength) : "") << '\n';
    return out.str();
}

inline AnswerRule ReadRule(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> f;
    for (std::string line; std::getline(in, line);)
        f.push_back(line);
    f.resize(9);
    AnswerRule rule;
    rule.status = std::stoi(f[0]);
    rule.announceLength = f[1] == "1";
    rule.sliceBytes = std::stoull(f[2]);
    rule.slicePause = std::chrono::milliseconds(std::stoll(f[3]));
    rule.location = f[4];
    if (!f[5].empty())
        rule.truncateAfter = std::stoull(f[5]);
    rule.silent = f[6] == "1";
    rule.endless = f[7] == "1";
    if (!f[8].empty())
        rule.announcedLength = std::stoull(f[8]);
    return rule;
}

// Five lines per request; a request's texts never hold a line break (HTTP forbids it).
inline std::string WriteRequests(const std::vector<RecordedRequest>& requests)
{
    std::string text;
    for (const RecordedRequest& r : requests)
        text += r.method + '\n' + r.path + '\n' + r.authorization + '\n' + r.userAgent + '\n'
              + std::to_string(r.connection) + '\n';
    return text;
}

inline std::vector<RecordedRequest> ReadRequests(const std::string& text)
{
    std::istringstream in(text);
    std::vector<RecordedRequest> requests;
    RecordedRequest r;
    std::string connection;
    while (std::getline(in, r.method) && std::getline(in, r.path) && std::getline(in, r.authorization)
           && std::getline(in, r.userAgent) && std::getline(in, connection)) {
        r.connection = std::stoi(connection);
        requests.push_back(r);
    }
    return requests;
}

} // namespace kestrio::testkit
