/*
 * Forwards each GET or POST from a test's client to the upstream test server through an HTTP
 * server on a loopback port, and changes the answer when it carries the object named by the
 * injected fault. forward() first answers any path set by answer_with_status, then records the
 * Range header, fetches the upstream answer and asks take_fault whether to spoil it. take_fault
 * finds the object's byte extent in a single-object or batch answer, and spoil() picks a sending
 * style from the fault's kind. All shared state sits in Impl behind one mutex, and the destructor
 * sets closing so that paused and stalled senders give up before the server stops.
 */
#include "FaultProxy.h"

#include "Bzip2Streams.h"

#include "Protocol/Codec.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Where one object's stream lies in an answer.
struct Extent {
    // Byte offsets into the upstream body, start inclusive and end exclusive; a GET answer spans
    // the whole body, a batch answer only the object's stream within it.
    std::size_t start = 0, end = 0;
};

// "/Data/Sub%20Dir/a.txt.bz2" as decoded (or any other codec's object of it), or
// "Data\Sub Dir\a.txt.bz2" from a batch: "Data\Sub Dir\a.txt".
std::string list_name(std::string path) {
    if (path.starts_with("/")) path.erase(0, 1);
    // The suffix length comes from the codec's row; a name without a recognised codec suffix keeps
    // its ending.
    if (const std::optional<protocol::Codec> codec = protocol::codec_of_name(path))
        path.resize(path.size() - protocol::row_of(*codec).suffix.size());
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A batch answers its names in order with one whole stream each; the first
// thing that is not a stream ends what can be told apart.
std::optional<Extent> batch_extent(const std::string &files_field, const std::string &answer, const std::string &object) {
    std::string names;
    try {
        // The files field is itself bzip2-compressed and holds the names separated by '*'; a field
        // that does not decompress gives no extent, so this answer passes unspoiled.
        names = bunzip2(files_field);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    BatchAnswerReader reader(answer);
    // The bound is <= so the last name, which has no '*' after it, is read too: for "a*b" the
    // passes take "a" (end 1) and "b" (npos clamped to 3), then from becomes 4 and the loop stops.
    // An empty list still reads one stream.
    for (std::size_t from = 0; from <= names.size();) {
        std::size_t end = std::min(names.find('*', from), names.size());
        std::size_t start = reader.position();
        try {
            // A stream is read for every name before the name is compared, so a stream that cannot
            // be read ahead of the object ends the search with no extent.
            reader.next_stream();
        } catch (const std::exception &) {
            return std::nullopt;
        }
        if (list_name(names.substr(from, end - from)) == object) return Extent{start, reader.position()};
        from = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// Shared by the server's handler threads, the content providers that run after a handler returns,
// and the test thread; every field after mutex, apart from the condition variable, is read or
// written only under it.
struct FaultProxy::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    int upstream_port = 0;

    mutable std::mutex mutex;
    std::condition_variable closing_changed;
    bool closing = false;
    // times counts down in take_fault; at 0 spoiling stops while the fault stays stored, and only
    // heal() clears it.
    std::optional<Fault> fault;
    int spoiled = 0;
    std::vector<std::string> ranges;
    // One counter per Endless answer, in the order those answers began.
    std::vector<std::uint64_t> endless_sent;
    bool ignoring_ranges = false;
    std::map<std::string, std::pair<int, std::string>> statuses;  // path -> status, body

    void forward(const httplib::Request &req, httplib::Response &res);
    // The fault for this answer, if it carries the faulty object; taking it counts it.
    std::optional<std::pair<Fault, Extent>> take_fault(const httplib::Request &req, const std::string &body);
    void spoil(httplib::Response &res, const Fault &fault, Extent extent, std::shared_ptr<const std::string> body,
               const std::string &type);
    // Sends body[0, stop) under the body's full length, `piece` bytes at a time
    // with `pause` between pieces; past `stop` it stalls (when asked) and cuts the connection.
    void send_part(httplib::Response &res, std::shared_ptr<const std::string> body, const std::string &type,
                   std::size_t stop, std::size_t piece, std::chrono::milliseconds pause, bool stall);
    // Sends `head`, then `text` and `filler` for ever, counting the last two in endless_sent.
    void send_endless(httplib::Response &res, std::string head, const Fault &fault, const std::string &type);
    // Waits `pause` (or until the proxy ends, with `forever`); false once it is ending.
    bool rest(std::chrono::milliseconds pause, bool forever = false);
};

void FaultProxy::Impl::forward(const httplib::Request &req, httplib::Response &res) {
    {
        std::lock_guard lock(mutex);
        // A fixed status answer skips both the Range record and the upstream request.
        if (auto status = statuses.find(req.path); status != statuses.end()) {
            res.status = status->second.first;
            res.set_content(status->second.second, "text/html");
            return;
        }
        ranges.push_back(req.get_header_value("Range"));
        // The library answers a Range by itself from the whole body set below.
        if (ignoring_ranges) const_cast<httplib::Request &>(req).ranges.clear();
    }
    // A new client per request; only status, ETag, Content-Type and body are carried back, and
    // other upstream headers are dropped.
    httplib::Client client("127.0.0.1", upstream_port);
    client.set_url_encode(false);  // the target arrives encoded already
    httplib::Result answer = req.method == "POST"
                                 ? client.Post(req.target, req.body, req.get_header_value("Content-Type"))
                                 : client.Get(req.target);
    // A failed upstream request becomes a bare 502 with no body, and no fault is taken.
    if (!answer) {
        res.status = 502;
        return;
    }
    res.status = answer->status;
    if (answer->has_header("ETag")) res.set_header("ETag", answer->get_header_value("ETag"));
    std::string type = answer->get_header_value("Content-Type");
    // Held by a shared pointer because the content providers set in spoil run after forward has
    // returned and still read the body.
    auto body = std::make_shared<const std::string>(std::move(answer->body));
    if (auto spoiling = take_fault(req, *body))
        spoil(res, spoiling->first, spoiling->second, body, type);
    else
        res.set_content(*body, type);
}

std::optional<std::pair<Fault, Extent>> FaultProxy::Impl::take_fault(const httplib::Request &req, const std::string &body) {
    // The fault is copied under the lock and the extent search, which may decompress a batch list,
    // runs without it.
    std::optional<Fault> candidate;
    {
        std::lock_guard lock(mutex);
        if (!fault || fault->times == 0) return std::nullopt;
        candidate = fault;
    }
    std::optional<Extent> extent;
    if (req.method == "POST")
        extent = batch_extent(req.get_param_value("files"), body, candidate->object);
    else if (list_name(req.path) == candidate->object)
        extent = Extent{0, body.size()};
    if (!extent) return std::nullopt;
    std::lock_guard lock(mutex);
    // Checked again because heal(), inject() or another answer may have used up or cleared the
    // fault while the lock was released; -1 is never decremented, so it spoils every matching
    // answer.
    if (!fault || fault->times == 0) return std::nullopt;
    if (fault->times > 0) --fault->times;
    ++spoiled;
    return std::make_pair(*candidate, *extent);
}

void FaultProxy::Impl::spoil(httplib::Response &res, const Fault &fault, Extent extent,
                             std::shared_ptr<const std::string> body, const std::string &type) {
    using namespace std::chrono_literals;
    // Halfway into the object's own stream, not the whole body: extent {100, 300} gives middle
    // 200, so batch streams before the object arrive intact.
    const std::size_t middle = extent.start + (extent.end - extent.start) / 2;
    switch (fault.kind) {
    case FaultKind::CloseInside:
        // The full length is announced but only [0, middle) is sent, in 64 KiB writes, before the
        // connection drops.
        return send_part(res, body, type, middle, 64 * 1024, 0ms, false);
    case FaultKind::EndInside:
        // A well-formed answer whose length is just the shortened body, so the transfer itself
        // looks complete.
        return res.set_content(body->substr(0, middle), type);
    case FaultKind::TextInstead:
        // Everything after the object's stream start, including later batch streams, is dropped.
        return res.set_content(body->substr(0, extent.start) + fault.text, type);
    case FaultKind::StallInside:
        // As CloseInside, but at the middle the sender waits until the proxy is ending before
        // dropping.
        return send_part(res, body, type, middle, 64 * 1024, 0ms, true);
    case FaultKind::Trickle:
        // Stop equals the body size, so every byte is sent, in 16 KiB writes 50 ms apart: a
        // 40000-byte body goes as 16384, 16384 and 7232 bytes with two pauses.
        return send_part(res, body, type, body->size(), 16 * 1024, 50ms, false);
    case FaultKind::Endless:
        // Only the bytes before the object's stream are kept; send_endless supplies the rest.
        return send_endless(res, body->substr(0, extent.start), fault, type);
    }
}

void FaultProxy::Impl::send_endless(httplib::Response &res, std::string head, const Fault &fault,
                                    const std::string &type) {
    // The counter's index is taken under the lock so concurrent Endless answers get separate
    // slots.
    std::size_t answer = 0;
    {
        std::lock_guard lock(mutex);
        answer = endless_sent.size();
        endless_sent.push_back(0);
    }
    // About 64 KiB of filler per write.
    std::string block;
    while (!fault.filler.empty() && block.size() < 64 * 1024) block += fault.filler;
    // With an empty filler the block stays empty, so the answer ends once head and text are
    // written.
    auto start = std::make_shared<const std::string>(std::move(head) + fault.text);
    auto blocks = std::make_shared<const std::string>(std::move(block));
    // Bytes of the upstream prefix; only what is written past them counts toward endless_sent.
    const std::size_t head_size = start->size() - fault.text.size();
    res.set_chunked_content_provider(type, [this, start, blocks, head_size, answer](std::size_t offset,
                                                                                    httplib::DataSink &sink) {
        {
            std::lock_guard lock(mutex);
            if (closing) return false;
        }
        // offset is what has been written so far: until head and text are out, their remainder is
        // written, after that one whole block per call.
        const bool in_start = offset < start->size();
        const char *data = in_start ? start->data() + offset : blocks->data();
        const std::size_t size = in_start ? start->size() - offset : blocks->size();
        // Returning false ends the chunked answer: on closing, on an empty block, or when the
        // client no longer takes data.
        if (size == 0 || !sink.write(data, size)) return false;
        std::lock_guard lock(mutex);
        // Example: head 1000 bytes, text 50, blocks of 65536: the first write makes offset+size
        // 1050 and the count 50; the next makes it 65586.
        if (offset + size > head_size) endless_sent[answer] = offset + size - head_size;
        return true;
    });
}

void FaultProxy::Impl::send_part(httplib::Response &res, std::shared_ptr<const std::string> body,
                                 const std::string &type, std::size_t stop, std::size_t piece,
                                 std::chrono::milliseconds pause, bool stall) {
    res.set_content_provider(body->size(), type,
                             [this, body, stop, piece, pause, stall](std::size_t offset, std::size_t,
                                                                     httplib::DataSink &sink) {
                                 // A stalled answer holds its handler thread here until the
                                 // destructor sets closing.
                                 if (offset >= stop) {
                                     if (stall) rest(pause, true);
                                     return false;  // the server drops the connection
                                 }
                                 // The pause comes before every piece except the first, and a
                                 // proxy that is ending stops sending.
                                 if (offset > 0 && !rest(pause)) return false;
                                 // Each write is at most piece bytes and never crosses stop.
                                 return sink.write(body->data() + offset, std::min(piece, stop - offset));
                             });
}

// With forever the pause is ignored; a 0 ms pause returns at once. Both waits wake early when the
// destructor signals closing_changed.
bool FaultProxy::Impl::rest(std::chrono::milliseconds pause, bool forever) {
    std::unique_lock lock(mutex);
    if (forever)
        closing_changed.wait(lock, [this] { return closing; });
    else
        closing_changed.wait_for(lock, pause, [this] { return closing; });
    return !closing;
}

void FaultProxy::answer_with_status(const std::string &path, int status, const std::string &body) {
    std::lock_guard lock(impl_->mutex);
    impl_->statuses[path] = {status, body};
}

FaultProxy::FaultProxy(const std::filesystem::path &tree) : upstream_(tree), impl_(std::make_unique<Impl>()) {
    // A client that hangs up in the middle of an answer must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    impl_->upstream_port = upstream_.port();
    // The handler holds the raw Impl pointer; Impl outlives the server thread because the
    // destructor joins that thread before impl_ is freed.
    auto handler = [impl = impl_.get()](const httplib::Request &req, httplib::Response &res) { impl->forward(req, res); };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    // The port is chosen at bind time on loopback; base_url reports it.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    // After starting the thread the constructor spins until the server runs, so requests made
    // right after construction find it listening.
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    while (!impl_->server.is_running()) std::this_thread::yield();
}

FaultProxy::~FaultProxy() {
    {
        // closing is set and signalled before stop: a StallInside sender waits in rest until it is
        // true, and Endless and Trickle senders stop at their next check.
        std::lock_guard lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->closing_changed.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

std::string FaultProxy::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void FaultProxy::inject(const Fault &fault) {
    std::lock_guard lock(impl_->mutex);
    // Replaces any earlier fault and its times count in full; spoiled is not reset.
    impl_->fault = fault;
}

void FaultProxy::heal() {
    std::lock_guard lock(impl_->mutex);
    impl_->fault.reset();
}

int FaultProxy::spoiled() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->spoiled;
}

std::vector<std::uint64_t> FaultProxy::endless_sent() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->endless_sent;
}

std::vector<std::string> FaultProxy::ranges() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ranges;
}

void FaultProxy::ignore_ranges() {
    std::lock_guard lock(impl_->mutex);
    // No call turns this off again; Range headers are still recorded.
    impl_->ignoring_ranges = true;
}
