#pragma once

// Internal to http/: the message parser both ends of a connection use. Beast does the
// framing (request or status line, headers, Content-Length or chunked body); every body
// piece it finds is appended to body(), which its reader empties before parsing more, so
// memory follows the socket's read size and never the size of the message.

#include <QByteArray>
#include <QList>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <cstdint>
#include <utility>

template<bool isRequest>
class HttpMessageParser : public boost::beast::http::basic_parser<isRequest>
{
public:
    using Header = std::pair<QByteArray, QByteArray>;
    using string_view = boost::beast::string_view;
    using error_code = boost::beast::error_code;

    QByteArray method;
    QByteArray target;
    int status = 0;
    QList<Header> headers;
    QByteArray body; // pieces parsed and not yet taken

    // Parses what it can of input and drops the bytes it used. False when nothing could be
    // used: more input is needed, or error is set.
    bool feed(QByteArray &input, error_code &error)
    {
        if (input.isEmpty())
            return false;
        const auto used = this->put(boost::asio::buffer(input.constData(), input.size()), error);
        input.remove(0, qsizetype(used));
        if (error == boost::beast::http::error::need_more)
            error = {};
        return used > 0 && !error;
    }

private:
    static QByteArray bytes(string_view text)
    {
        return QByteArray(text.data(), qsizetype(text.size()));
    }

    void on_request_impl(boost::beast::http::verb, string_view methodText, string_view targetText,
                         int, error_code &) override
    {
        method = bytes(methodText);
        target = bytes(targetText);
    }
    void on_response_impl(int code, string_view, int, error_code &) override { status = code; }
    void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                       error_code &) override
    {
        headers.append({bytes(name), bytes(value)});
    }
    void on_header_impl(error_code &) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}
    std::size_t on_body_impl(string_view piece, error_code &) override
    {
        body.append(piece.data(), qsizetype(piece.size()));
        return piece.size();
    }
    void on_chunk_header_impl(std::uint64_t, string_view, error_code &) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view piece, error_code &ec) override
    {
        return on_body_impl(piece, ec);
    }
    void on_finish_impl(error_code &) override {}
};
