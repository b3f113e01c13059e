/*
 * Runs HTTP GET requests without blocking, either through libcurl's multi interface or from
 * answers prepared in memory. In both clients get() queues the work and returns a shared handle,
 * and poll() moves it forward, records the outcome in the handle and then runs the callbacks.
 * Callbacks therefore run inside poll() alone, and nothing progresses unless it is called
 * regularly. Cancelling marks the handle done with an error and drops its callback.
 */
#include "platform/http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sf {
namespace {

constexpr const char* kCancelled = "cancelled";

std::string statusError(int status) { return "HTTP " + std::to_string(status); }

// Cuts a URL down to its host. After the scheme, "u@host:80/x" becomes "u@host:80", then
// "host:80", then "host". A bracketed IPv6 address is full of colons, so it skips the port step
// and keeps whatever follows the bracket.
std::string hostOf(std::string_view url) {
  const auto scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() != '[') rest = rest.substr(0, rest.find(':'));
  return std::string(rest);
}

long toMillis(double seconds) {
  if (!(seconds > 0)) return 1;  // NaN or non-positive: fail fast rather than wait forever
  // The cap of one day is 86,400,000 ms, which fits a 32-bit long; infinity ends up there too.
  return static_cast<long>(std::min(seconds * 1000.0, 24.0 * 3600.0 * 1000.0));
}

}  // namespace

std::shared_ptr<HttpRequest> HttpClient::makeRequest(std::string url) {
  auto r = std::make_shared<HttpRequest>();
  r->url_ = std::move(url);
  return r;
}

// Stores the outcome without running the callback, so callers can choose when that happens. Status
// 0 stands for no response received.
void HttpClient::finish(HttpRequest& request, int status, std::string text, std::string error) {
  request.done_ = true;
  request.status_ = status;
  request.text_ = std::move(text);
  request.error_ = std::move(error);
}

// ---- CurlHttpClient ----

struct CurlHttpClient::Transfer {
  // libcurl keeps raw pointers to this object and its error buffer, so it must not move while the
  // handle lives. That is why transfers are held through unique_ptr: the list can grow or be
  // reordered without moving them.
  CURL* easy = nullptr;
  // True while the easy handle is attached to the multi handle and has to be detached before
  // cleanup.
  bool added = false;
  std::shared_ptr<HttpRequest> request;
  HttpCallback onDone;
  std::string body;
  std::size_t maxBody = 0;
  // Tells our own abort apart from other failures, since libcurl reports it as a mere write error.
  bool tooLarge = false;
  // An error found before the transfer could start; delivered on the next poll.
  std::string startError;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // libcurl calls this for each piece of the body as it arrives, possibly many times per response.
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never exceeds the limit. With a limit of 1000 and 900
    // bytes held, a piece of 200 aborts the transfer. This also covers responses that do not
    // announce their length, which the file size option cannot refuse up front.
    if (self->body.size() + n > self->maxBody) {
      self->tooLarge = true;
      return 0;  // makes curl abort the transfer with a write error
    }
    self->body.append(data, n);
    return n;
  }
};

CurlHttpClient::CurlHttpClient(HttpOptions options) : options_(options) {
  // Reference-counted inside libcurl, and thread-safe in the versions we build on.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // May be null on failure; get() then queues an error instead of a transfer.
  multi_ = curl_multi_init();
}

CurlHttpClient::~CurlHttpClient() {
  // The order matters: easy handles must be detached and freed before the multi handle, and
  // libcurl's global state goes last.
  cancelAll();
  if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_global_cleanup();
}

// Detaches before freeing, as libcurl requires. The handle is cleared afterwards, so a second call
// does nothing.
void CurlHttpClient::release(Transfer& t) {
  if (t.easy != nullptr) {
    if (t.added) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    t.added = false;
  }
}

std::shared_ptr<const HttpRequest> CurlHttpClient::get(std::string url, HttpCallback onDone) {
  auto t = std::make_unique<Transfer>();
  t->request = makeRequest(url);
  t->onDone = std::move(onDone);
  t->maxBody = options_.maxBodyBytes;
  // Taken now because the transfer is moved into the list before returning.
  std::shared_ptr<const HttpRequest> handle = t->request;

  t->easy = multi_ != nullptr ? curl_easy_init() : nullptr;
  // Failures are queued like ordinary transfers, so the caller gets its handle first and hears of
  // the error from poll(), never from within this call.
  if (t->easy == nullptr) {
    t->startError = "HTTP client could not be initialised";
    transfers_.push_back(std::move(t));
    return handle;
  }
  CURL* e = t->easy;
  // The same limit applies to connecting and to the transfer as a whole, so a slow connection uses
  // up the total.
  const long timeout = toMillis(options_.timeoutSeconds);
  const curl_off_t maxBody = static_cast<curl_off_t>(options_.maxBodyBytes);
  CURLcode rc = CURLE_OK;
  // Keeps the first error; later successes cannot overwrite it.
  const auto set = [&rc](CURLcode r) {
    if (rc == CURLE_OK) rc = r;
  };
  set(curl_easy_setopt(e, CURLOPT_URL, t->request->url().c_str()));
  set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  // Only web URLs: a configured address must never read local files or speak other protocols.
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options_.maxRedirects > 0 ? 1L : 0L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(options_.maxRedirects, 0))));
  set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout));
  set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeout));
  // No signals: the timers must not interrupt the game's thread.
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, maxBody));
  set(curl_easy_setopt(e, CURLOPT_USERAGENT, "sitefall"));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer));
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, t.get()));
  // libcurl honours proxy environment variables by default, so only opting out needs an option.
  if (!options_.useProxyFromEnvironment) set(curl_easy_setopt(e, CURLOPT_PROXY, ""));
  if (rc != CURLE_OK) {
    t->startError = curl_easy_strerror(rc);
  } else if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
    t->startError = "HTTP request could not be started";
  } else {
    t->added = true;
  }
  transfers_.push_back(std::move(t));
  return handle;
}

void CurlHttpClient::poll() {
  if (transfers_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  // Does whatever work is possible right now and returns without waiting for the network.
  if (multi != nullptr) curl_multi_perform(multi, &running);

  if (multi != nullptr) {
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      // Gets back the Transfer pointer stored with CURLOPT_PRIVATE.
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t == nullptr) continue;
      // Stays 0 when no response arrived, for example when the connection failed.
      long code = 0;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &code);
      // Copied out because the message is no longer valid once release() removes the handle.
      const CURLcode result = msg->data.result;
      std::string error;
      // Tested before the general case so the caller reads about the size limit and not about a
      // failed write.
      if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = "response body larger than " + std::to_string(t->maxBody) + " bytes";
      } else if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        if (t->errorBuffer[0] != '\0') error += std::string(": ") + t->errorBuffer;
      }
      if (!error.empty()) {
        t->body.clear();  // a cut-off body is not a response
      } else if (code < 200 || code > 299) {
        // A complete response outside 200 to 299 counts as an error but keeps its body: a 404
        // gives status 404, error "HTTP 404" and the page's text.
        error = statusError(static_cast<int>(code));
      }
      // The status is passed on even with an error, so an oversized 200 response has status 200
      // and a non-empty error. Callers must look at the error to judge success.
      finish(*t->request, static_cast<int>(code), std::move(t->body), std::move(error));
      release(*t);
    }
  }
  for (auto& t : transfers_) {
    if (!t->startError.empty() && !t->request->done()) finish(*t->request, 0, {}, t->startError);
  }

  // Take the finished ones out before calling back, so a callback may start or
  // cancel requests freely.
  std::vector<std::unique_ptr<Transfer>> finished;
  // A stable split keeps both groups in the order they were started, so callbacks run in that
  // order too.
  auto split = std::stable_partition(transfers_.begin(), transfers_.end(),
                                     [](const auto& t) { return !t->request->done(); });
  std::move(split, transfers_.end(), std::back_inserter(finished));
  transfers_.erase(split, transfers_.end());
  // The local list owns these transfers during the callbacks and pending() no longer counts them.
  // Cancelling one of them from a callback finds nothing, so its own callback still runs.
  for (auto& t : finished) {
    if (t->onDone) t->onDone(*t->request);
  }
}

std::size_t CurlHttpClient::pending() const { return transfers_.size(); }

// Matches the handle itself, not the URL, so two requests for one address stay separate. A handle
// that is unknown or already delivered is ignored.
void CurlHttpClient::cancel(const std::shared_ptr<const HttpRequest>& request) {
  const auto it = std::find_if(transfers_.begin(), transfers_.end(),
                               [&](const auto& t) { return t->request == request; });
  if (it == transfers_.end()) return;
  // libcurl must let go of the transfer before it is erased, as it still points into it.
  release(**it);
  if (!(*it)->request->done()) finish(*(*it)->request, 0, {}, kCancelled);
  transfers_.erase(it);
}

void CurlHttpClient::cancelAll() {
  for (auto& t : transfers_) {
    // Each transfer is detached while its object still exists; the list is emptied only
    // afterwards.
    release(*t);
    if (!t->request->done()) finish(*t->request, 0, {}, kCancelled);
  }
  transfers_.clear();
}

// ---- ScriptedHttpClient ----

void ScriptedHttpClient::setResponse(std::string url, int status, std::string body) {
  // Replaces any earlier answer for the URL. Answers are looked up when a request falls due, so
  // one set after get() still applies.
  answers_[std::move(url)] = Answer{status, std::move(body), {}};
}

void ScriptedHttpClient::setFailure(std::string url, std::string error) {
  answers_[std::move(url)] = Answer{0, {}, std::move(error)};
}

std::shared_ptr<const HttpRequest> ScriptedHttpClient::get(std::string url, HttpCallback onDone) {
  // Recorded at once and kept even if the request is cancelled later.
  requested_.push_back(url);
  auto request = makeRequest(std::move(url));
  // The delay is fixed here; changing the latency later does not affect requests already queued.
  queue_.push_back(Queued{request, std::move(onDone), latencyPolls_});
  return request;
}

void ScriptedHttpClient::poll() {
  std::vector<Queued> due;
  for (auto it = queue_.begin(); it != queue_.end();) {
    // Counts down before testing, so a latency of 0 or 1 finishes on the next poll and 3 on the
    // third.
    if (--it->pollsLeft <= 0) {
      due.push_back(std::move(*it));
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& q : due) {
    const auto a = answers_.find(q.request->url());
    if (a == answers_.end()) {
      // Uses libcurl's wording for an unknown host, so an unscripted URL looks like a failed name
      // lookup.
      finish(*q.request, 0, {}, "Could not resolve host: " + hostOf(q.request->url()));
    } else if (!a->second.error.empty()) {
      finish(*q.request, 0, {}, a->second.error);
    } else {
      const int s = a->second.status;
      // The body is copied so the same answer can serve again, and as with the real client it is
      // kept for error statuses.
      finish(*q.request, s, a->second.body, s >= 200 && s <= 299 ? std::string() : statusError(s));
    }
  }
  // A separate pass, so every due request is done before the first callback runs. The due entries
  // have left the queue, which lets callbacks start or cancel requests without disturbing this
  // loop.
  for (auto& q : due) {
    if (q.onDone) q.onDone(*q.request);
  }
}

void ScriptedHttpClient::cancel(const std::shared_ptr<const HttpRequest>& request) {
  const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& q) { return q.request == request; });
  if (it == queue_.end()) return;
  // No check for done is needed: entries leave the queue before they are finished, so any found
  // here are still open.
  finish(*it->request, 0, {}, kCancelled);
  queue_.erase(it);
}

void ScriptedHttpClient::cancelAll() {
  for (auto& q : queue_) finish(*q.request, 0, {}, kCancelled);
  queue_.clear();
}

}  // namespace sf
