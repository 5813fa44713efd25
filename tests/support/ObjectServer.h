#pragma once
// An update server inside the test process: it serves the objects it is given,
// records every request and the names of every batch, and can answer a batch
// with a "Missing" text for chosen names.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Response;
}

class ObjectServer {
public:
    ObjectServer();
    ~ObjectServer();
    ObjectServer(const ObjectServer &) = delete;
    ObjectServer &operator=(const ObjectServer &) = delete;

    std::string base_url() const;
    // `name` as the list gives it (with '\'), without ".bz2"; `content` uncompressed.
    void add_object(const std::string &name, const std::string &content);
    void set_list(const std::string &files_xml);
    void report_missing(const std::string &name);
    // Serves only the first `fraction` of an object's stream, in an answer that
    // otherwise looks complete.
    void cut_stream(const std::string &name, double fraction);
    // Holds every object request (GET or batch) until `count` are waiting at
    // once, or for ten seconds: a client that asks one at a time is held the
    // whole ten seconds each, and max_in_flight() tells it.
    void meet_in_flight(int count);
    int max_in_flight() const;
    // Sends an object's stream (or a batch answer that holds it) in steps of 1 KiB,
    // 10 ms apart, the first at once.
    void trickle(const std::string &name);

    std::vector<std::string> requests() const;                 // "GET /x.bz2", "POST /download.php"
    std::vector<std::vector<std::string>> batches() const;     // decoded names of each POST

private:
    // True when the answer holds a trickled object.
    bool serve_batch(const std::string &field, std::string &body);
    // Counts the request in flight until the returned guard goes.
    std::shared_ptr<void> enter();
    static void send(httplib::Response &res, const std::string &body, bool trickled);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> objects_;  // "name.bz2" -> stream
    std::set<std::string> missing_;
    std::string list_;
    std::vector<std::string> requests_;
    std::vector<std::vector<std::string>> batches_;
    std::set<std::string> trickled_;
    std::condition_variable met_;
    int meet_ = 0, in_flight_ = 0, max_in_flight_ = 0;
    int port_ = 0;
    std::thread thread_;
};
