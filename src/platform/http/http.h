#pragma once
// HTTP GET of small text resources without blocking the frame loop.
//
// get() only queues a request; the device calls poll() once per frame, which moves
// every transfer along without waiting and completes the finished ones. A completed
// request's callback runs inside poll() on the caller's thread, never inside get().
// Every request ends exactly once: with text (2xx status) or with an error text
// (transport failure, time-out, HTTP status outside 2xx, body over the cap).
//
// Two implementations: CurlHttpClient (real network through libcurl) and
// ScriptedHttpClient (headless: answers from a table, for tests and the simulator).

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sf {

class HttpRequest {
 public:
  const std::string& url() const { return url_; }
  bool done() const { return done_; }
  // Completed with a 2xx status and no error.
  bool ok() const { return done_ && error_.empty(); }
  // HTTP status of the last response, 0 when none arrived.
  int status() const { return status_; }
  // The response body; also kept for an HTTP error status, empty after a transport
  // failure or a body over the cap.
  const std::string& text() const { return text_; }
  // Empty unless the request failed; readable, e.g. "HTTP 404" or
  // "Timeout was reached: Operation timed out after 300 milliseconds ...".
  const std::string& error() const { return error_; }

 private:
  friend class HttpClient;
  std::string url_;
  bool done_ = false;
  int status_ = 0;
  std::string text_;
  std::string error_;
};

using HttpCallback = std::function<void(const HttpRequest&)>;

struct HttpOptions {
  double timeoutSeconds = 10.0;            // whole transfer, connect included
  std::size_t maxBodyBytes = 1024 * 1024;  // a larger body fails the request
  int maxRedirects = 5;
  bool useProxyFromEnvironment = true;  // tests on loopback turn it off
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Starts a GET of `url` (http or https only). The returned handle can be polled
  // with done(); `onDone` (optional) runs in the poll() that completes it. The client
  // keeps the request alive until then, whether or not the caller keeps the handle.
  virtual std::shared_ptr<const HttpRequest> get(std::string url, HttpCallback onDone = {}) = 0;
  // Advances all transfers without blocking and delivers completions.
  virtual void poll() = 0;
  // Requests started and not yet delivered.
  virtual std::size_t pending() const = 0;
  // Ends a pending request with the error "cancelled"; its callback is not called.
  virtual void cancel(const std::shared_ptr<const HttpRequest>& request) = 0;
  virtual void cancelAll() = 0;

 protected:
  static std::shared_ptr<HttpRequest> makeRequest(std::string url);
  static void finish(HttpRequest& request, int status, std::string text, std::string error);
};

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpOptions options = {});
  ~CurlHttpClient() override;  // cancels what is pending, without callbacks
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  const HttpOptions& options() const { return options_; }
  // Applies to requests started afterwards.
  void setOptions(const HttpOptions& options) { options_ = options; }

  std::shared_ptr<const HttpRequest> get(std::string url, HttpCallback onDone = {}) override;
  void poll() override;
  std::size_t pending() const override;
  void cancel(const std::shared_ptr<const HttpRequest>& request) override;
  void cancelAll() override;

 private:
  struct Transfer;
  void release(Transfer& transfer);

  HttpOptions options_;
  void* multi_ = nullptr;  // CURLM*
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

// Headless client: each URL answers from a table set by the test, on the poll
// `latencyPolls` polls after the request (1: the next poll). An unknown URL fails
// with "Could not resolve host: <host>" unless a default answer is set.
class ScriptedHttpClient final : public HttpClient {
 public:
  void setResponse(std::string url, int status, std::string body);
  void setFailure(std::string url, std::string error);
  void setLatencyPolls(int polls) { latencyPolls_ = polls < 1 ? 1 : polls; }
  // Every URL requested, in order.
  const std::vector<std::string>& requested() const { return requested_; }

  std::shared_ptr<const HttpRequest> get(std::string url, HttpCallback onDone = {}) override;
  void poll() override;
  std::size_t pending() const override { return queue_.size(); }
  void cancel(const std::shared_ptr<const HttpRequest>& request) override;
  void cancelAll() override;

 private:
  struct Answer {
    int status = 0;
    std::string body;
    std::string error;
  };
  struct Queued {
    std::shared_ptr<HttpRequest> request;
    HttpCallback onDone;
    int pollsLeft = 1;
  };
  std::map<std::string, Answer, std::less<>> answers_;
  std::vector<Queued> queue_;
  std::vector<std::string> requested_;
  int latencyPolls_ = 1;
};

}  // namespace sf
