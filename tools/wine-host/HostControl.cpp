/*
 * Runs a local HTTP control service through which a client makes, configures, queries and stops
 * test hosts by numeric id. A POST makes an update host or a raw answer host, stores it in a
 * mutex-guarded map under a fresh id, and answers with that id and the host's port. The other
 * routes find the host by the id in the path and call the matching UpdateHost method; the wire
 * format of rules and recorded requests is left to ReadRule and WriteRequests. The listening runs
 * on its own thread from construction until destruction.
 */
#include "wine-host/HostControl.h"

#include "testkit/HostControlWire.h"
#include "testkit/RawAnswerHost.h"

#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>
#include <variant>

namespace kestrio::winehost {

namespace {

using Host = std::variant<std::unique_ptr<testkit::UpdateHost>, std::unique_ptr<testkit::RawAnswerHost>>;

// "https" and "https-tls11" pick the https constructors; any other kind, including an empty one,
// makes a plain http host on a free port. An empty folder serves only files set in memory.
std::unique_ptr<testkit::UpdateHost> MakeUpdateHost(const std::string& kind, const std::string& folder)
{
    if (kind == "https")
        return std::make_unique<testkit::UpdateHost>(testkit::TlsVersions::Current, folder);
    if (kind == "https-tls11")
        return std::make_unique<testkit::UpdateHost>(testkit::TlsVersions::Tls11Only, folder);
    return std::make_unique<testkit::UpdateHost>(folder);
}

} // namespace

struct HostControl::Impl {
    httplib::Server server;
    std::thread listener;
    int listenPort = 0;
    // Guards hosts and nextId, since the server can run handlers on several threads at once.
    std::mutex mutex;
    std::map<int, Host> hosts;
    int nextId = 1;

    int Add(Host host)
    {
        std::lock_guard lock(mutex);
        hosts.emplace(nextId, std::move(host));
        // Ids start at 1 and are never reused, even after a host is deleted.
        return nextId++;
    }

    // Calls use on the update host the request names; an unknown one answers 404.
    template <class Use>
    void WithUpdateHost(const httplib::Request& request, httplib::Response& response, Use use)
    {
        std::lock_guard lock(mutex);
        // matches[1] is the run of digits the route's pattern captured.
        const auto found = hosts.find(std::stoi(request.matches[1]));
        // A raw answer host has none of these calls, so its id answers 404 as well.
        if (found == hosts.end() || !std::holds_alternative<std::unique_ptr<testkit::UpdateHost>>(found->second)) {
            response.status = 404;
            return;
        }
        // The lock is still held here, so calls on any hosts run one at a time.
        use(*std::get<std::unique_ptr<testkit::UpdateHost>>(found->second));
    }

    void Routes()
    {
        server.Post("/update", [this](const httplib::Request& request, httplib::Response& response) {
            auto host = MakeUpdateHost(request.get_param_value("kind"), request.get_param_value("folder"));
            // The port is read before the host is moved into the map, where this handler no longer
            // holds it.
            const std::string hostPort = std::to_string(host->Port());
            // The body is two lines, for example "3\n40123\n" for host 3 on port 40123.
            response.set_content(std::to_string(Add(std::move(host))) + "\n" + hostPort + "\n", "text/plain");
        });
        server.Post("/raw", [this](const httplib::Request& request, httplib::Response& response) {
            auto host = std::make_unique<testkit::RawAnswerHost>(request.body);
            const std::string hostPort = std::to_string(host->Port());
            response.set_content(std::to_string(Add(std::move(host))) + "\n" + hostPort + "\n", "text/plain");
        });
        server.Delete(R"(/host/(\d+))", [this](const httplib::Request& request, httplib::Response&) {
            // The host is moved out under the lock and destroyed when the lambda ends, after the
            // lock is released, so a slow stop does not hold up other requests. An unknown id
            // still answers 200.
            Host stopped;
            {
                std::lock_guard lock(mutex);
                if (auto found = hosts.find(std::stoi(request.matches[1])); found != hosts.end()) {
                    stopped = std::move(found->second);
                    hosts.erase(found);
                }
            }
        });
        server.Put(R"(/host/(\d+)/file)", [this](const httplib::Request& request, httplib::Response& response) {
            WithUpdateHost(request, response, [&](testkit::UpdateHost& host) {
                host.SetFile(request.get_param_value("name"), request.body);
            });
        });
        server.Delete(R"(/host/(\d+)/file)", [this](const httplib::Request& request, httplib::Response& response) {
            WithUpdateHost(request, response, [&](testkit::UpdateHost& host) { host.RemoveFile(request.get_param_value("name")); });
        });
        server.Put(R"(/host/(\d+)/rule)", [this](const httplib::Request& request, httplib::Response& response) {
            WithUpdateHost(request, response, [&](testkit::UpdateHost& host) {
                host.SetRule(request.get_param_value("name"), testkit::ReadRule(request.body));
            });
        });
        server.Delete(R"(/host/(\d+)/rule)", [this](const httplib::Request& request, httplib::Response& response) {
            WithUpdateHost(request, response, [&](testkit::UpdateHost& host) { host.ClearRule(request.get_param_value("name")); });
        });
        server.Get(R"(/host/(\d+)/requests)", [this](const httplib::Request& request, httplib::Response& response) {
            WithUpdateHost(request, response, [&](testkit::UpdateHost& host) {
                response.set_content(testkit::WriteRequests(host.Requests()), "text/plain");
            });
        });
        server.Delete(R"(/host/(\d+)/requests)", [this](const httplib::Request& request, httplib::Response& response) {
            WithUpdateHost(request, response, [&](testkit::UpdateHost& host) { host.ClearRequests(); });
        });
    }
};

HostControl::HostControl() : FImpl(std::make_unique<Impl>())
{
    // Routes are registered before binding so no request arrives at an empty server.
    FImpl->Routes();
    FImpl->listenPort = FImpl->server.bind_to_any_port("127.0.0.1");
    if (FImpl->listenPort <= 0)
        throw std::runtime_error("cannot listen for the host control");
    // listen_after_bind blocks until stop, hence the separate thread.
    FImpl->listener = std::thread([this] { FImpl->server.listen_after_bind(); });
}

HostControl::~HostControl()
{
    // Stop before join, or join would wait forever; the hosts are destroyed with Impl afterwards.
    FImpl->server.stop();
    FImpl->listener.join();
}

std::string HostControl::BaseLink() const
{
    return "http://127.0.0.1:" + std::to_string(FImpl->listenPort) + "/";
}

} // namespace kestrio::winehost
