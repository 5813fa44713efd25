/*
 * Serves bzip2 objects over loopback HTTP from a background thread: the list at /files.xml, one
 * object per GET and batches by POST to download.php. One mutex guards the objects, the list, the
 * records and the in-flight counters, so a test can change the server while a client talks to it.
 * Object routes pass through enter(), which counts and may hold them, then hand their body to
 * send().
 */
#include "ObjectServer.h"

#include "Bzip2Streams.h"
#include "TempDir.h"

#include <httplib.h>

#include <chrono>

struct ObjectServer::Impl {
    httplib::Server server;
};


ObjectServer::ObjectServer() : impl_(std::make_unique<Impl>()) {
    auto &server = impl_->server;
    server.Get("/files.xml", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(mutex_);
        requests_.push_back("GET /files.xml");
        res.set_content(list_, "text/xml");
    });
    server.Get(R"(/(.+\.bz2))", [this](const httplib::Request &req, httplib::Response &res) {
        // Taken before the lock because enter() locks the same mutex and may wait. Its guard,
        // declared first, goes after the lock, since its deleter locks again.
        auto in_flight = enter();
        std::lock_guard lock(mutex_);
        requests_.push_back("GET " + req.target);
        std::string name = req.matches[1];
        // The list's names use '\', a URL uses '/': "Data/x.txt.bz2" is looked up as
        // "Data\x.txt.bz2".
        for (char &c : name)
            if (c == '/') c = '\\';
        auto it = objects_.find(name);
        if (it == objects_.end()) {
            res.status = 404;
            return;
        }
        send(res, it->second, trickled_.count(name) != 0);
    });
    server.Post("/download.php", [this](const httplib::Request &req, httplib::Response &res) {
        auto in_flight = enter();
        std::string body;
        const bool trickled = serve_batch(req.get_param_value("files"), body);
        send(res, body, trickled);
    });
    // Binding first gives the port before the thread starts, and the loop below returns only once
    // the server runs, so base_url() works at once.
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
}

ObjectServer::~ObjectServer() {
    impl_->server.stop();
    thread_.join();
}

void ObjectServer::send(httplib::Response &res, const std::string &body, bool trickled) {
    if (!trickled) {
        res.set_content(body, "application/octet-stream");
        return;
    }
    // Copied into a shared string because the provider runs after the handler returns, when the
    // POST route's local body is gone.
    auto stream = std::make_shared<std::string>(body);
    res.set_content_provider(stream->size(), "application/octet-stream",
                             [stream](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                 // Each call writes at most 1 KiB from offset, then sleeps: 3000
                                 // bytes go out as 1024, 1024 and 952.
                                 const bool sent =
                                     sink.write(stream->data() + offset, std::min<std::size_t>(length, 1024));
                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 return sent;
                             });
}

std::shared_ptr<void> ObjectServer::enter() {
    std::unique_lock lock(mutex_);
    max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    met_.notify_all();
    met_.wait_for(lock, std::chrono::seconds(10), [this] { return in_flight_ >= meet_; });
    // Once met, the requests go on; those that come later are not held.
    meet_ = 0;
    // A null pointer with a deleter: the deleter still runs when the last copy goes, and it
    // decrements the count.
    return std::shared_ptr<void>(nullptr, [this](void *) {
        std::lock_guard done(mutex_);
        --in_flight_;
    });
}

void ObjectServer::meet_in_flight(int count) {
    std::lock_guard lock(mutex_);
    meet_ = count;
}

int ObjectServer::max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
}

void ObjectServer::trickle(const std::string &name) {
    std::lock_guard lock(mutex_);
    trickled_.insert(name + ".bz2");
}

std::string ObjectServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void ObjectServer::add_object(const std::string &name, const std::string &content) {
    std::string stream = bzip2_compress(content);
    std::lock_guard lock(mutex_);
    objects_[name + ".bz2"] = std::move(stream);
}

void ObjectServer::cut_stream(const std::string &name, double fraction) {
    std::lock_guard lock(mutex_);
    std::string &stream = objects_.at(name + ".bz2");
    // The cut is made after compression: 0.5 of a 200-byte stream keeps 100 bytes.
    stream.resize(static_cast<std::size_t>(static_cast<double>(stream.size()) * fraction));
}

void ObjectServer::set_list(const std::string &files_xml) {
    std::lock_guard lock(mutex_);
    list_ = files_xml;
}

void ObjectServer::report_missing(const std::string &name) {
    std::lock_guard lock(mutex_);
    missing_.insert(name + ".bz2");
}

bool ObjectServer::serve_batch(const std::string &field, std::string &body) {
    std::string names;
    try {
        names = bunzip2(field);
    } catch (const std::exception &) {
        // An unreadable name list reads as no names.
    }
    std::vector<std::string> list;
    // Splits on '*' and keeps empty pieces: "a*b" gives a and b, and an empty or unreadable field
    // gives one empty name, which is then reported missing.
    for (std::size_t start = 0; start <= names.size();) {
        std::size_t end = names.find('*', start);
        if (end == std::string::npos) end = names.size();
        list.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    std::lock_guard lock(mutex_);
    requests_.push_back("POST /download.php");
    batches_.push_back(list);
    bool trickled = false;
    for (const auto &name : list) {
        auto it = objects_.find(name);
        // A name in missing_ is reported even if the object exists, and the objects before it stay
        // in the body.
        if (missing_.count(name) || it == objects_.end()) {
            body += "Missing " + name;
            return trickled;  // what follows a missing object is never read
        }
        body += it->second;
        trickled = trickled || trickled_.count(name);
    }
    return trickled;
}

std::vector<std::string> ObjectServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::vector<std::string>> ObjectServer::batches() const {
    std::lock_guard lock(mutex_);
    return batches_;
}
