// Answers the program's HTTPS requests for one test, without a network, and
// records what was asked; points the services at other hosts for a while.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "online/web.h"
#include "platform/platform.h"

namespace tavelin::test {

// One scripted answer: the status and the body in pieces. An error of the
// open or connect phase comes instead of the answer; one of the read phase
// comes after the pieces.
struct HttpsAnswer {
    uint32_t status = 200;
    std::vector<std::string> pieces;
    std::optional<platform::HttpsError> error;

    static HttpsAnswer body(uint32_t status, std::string body) {
        return HttpsAnswer{status, {std::move(body)}, std::nullopt};
    }
    static HttpsAnswer failure(platform::HttpsPhase phase, uint32_t code) {
        return HttpsAnswer{0, {}, platform::HttpsError{phase, code}};
    }
};

class ScopedHttps {
public:
    ScopedHttps() {
        platform::overrides().https =
            [this](const platform::HttpsRequest& request, uint32_t& status,
                   const platform::HttpsPieces& pieces) { return serve(request, status, pieces); };
    }
    ~ScopedHttps() { platform::overrides().https = nullptr; }
    ScopedHttps(const ScopedHttps&) = delete;
    ScopedHttps& operator=(const ScopedHttps&) = delete;

    // Answers go out in the order added. A request with none left fails as
    // when nothing listens (no connection could be made).
    void add(HttpsAnswer answer) {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(answer));
    }
    void add_body(uint32_t status, std::string body) {
        add(HttpsAnswer::body(status, std::move(body)));
    }
    void add_failure(platform::HttpsPhase phase, uint32_t code) {
        add(HttpsAnswer::failure(phase, code));
    }

    // Answers every request by this function instead of the queue.
    void answer_with(std::function<HttpsAnswer(const platform::HttpsRequest&)> answer) {
        std::lock_guard guard(lock_);
        answer_ = std::move(answer);
    }

    // Every request so far: host, port, path and user agent.
    std::vector<platform::HttpsRequest> requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }

    // The pieces handed over so far; reading stops at the first one refused.
    size_t pieces_taken() const {
        std::lock_guard guard(lock_);
        return pieces_taken_;
    }

private:
    std::optional<platform::HttpsError> serve(const platform::HttpsRequest& request,
                                              uint32_t& status,
                                              const platform::HttpsPieces& pieces) {
        HttpsAnswer answer;
        {
            std::lock_guard guard(lock_);
            requests_.push_back(request);
            if (answer_) {
                answer = answer_(request);
            } else if (!queue_.empty()) {
                answer = std::move(queue_.front());
                queue_.pop_front();
            } else {
                answer = HttpsAnswer::failure(platform::HttpsPhase::connect,
                                              platform::https_cannot_connect);
            }
        }
        if (answer.error && answer.error->phase != platform::HttpsPhase::read) return answer.error;
        status = answer.status;
        for (const std::string& piece : answer.pieces) {
            {
                std::lock_guard guard(lock_);
                ++pieces_taken_;
            }
            if (!pieces(piece)) return std::nullopt;
        }
        return answer.error;
    }

    mutable std::mutex lock_;
    std::deque<HttpsAnswer> queue_;
    std::function<HttpsAnswer(const platform::HttpsRequest&)> answer_;
    std::vector<platform::HttpsRequest> requests_;
    size_t pieces_taken_ = 0;
};

// Points the services at other hosts (a local test server) for one test.
class ScopedEndpoints {
public:
    explicit ScopedEndpoints(web::Endpoints endpoints) : saved_(web::endpoints()) {
        web::endpoints() = std::move(endpoints);
    }
    ~ScopedEndpoints() { web::endpoints() = saved_; }
    ScopedEndpoints(const ScopedEndpoints&) = delete;
    ScopedEndpoints& operator=(const ScopedEndpoints&) = delete;

private:
    web::Endpoints saved_;
};

}  // namespace tavelin::test
