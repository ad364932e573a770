// The update host: the signed manifest of the newest release and the release packages, as
// "publish-release" left them in the data folder. Anyone may read them; the app trusts only
// what the manifest's signature and digest vouch for.
#include "service/core/service_failure.h"
#include "service/http/router.h"
#include "service/releases/releases.h"
#include "service/routes/routes.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr std::size_t pieceBytes = 64 * 1024;
const std::string noPackage = "没有这个安装包";

// Streams the file in pieces: packages may be far larger than what a worker should hold.
void sendFile(const std::filesystem::path &file, const std::string &contentType, httplib::Response &response)
{
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (!*stream || error)
        throw ServiceFailure(404, "没有这个文件");
    response.set_content_provider(static_cast<std::size_t>(size), contentType,
        [stream](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            std::vector<char> piece(std::min(length, pieceBytes));
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(piece.data(), static_cast<std::streamsize>(piece.size()));
            const auto got = static_cast<std::size_t>(stream->gcount());
            return got > 0 && sink.write(piece.data(), got);
        });
}

} // namespace

void addUpdateRoutes(http::Router &router, ServiceContext &context)
{
    router.get(releases::manifestPath, [&context](const httplib::Request &, httplib::Response &response) {
        const std::filesystem::path file = releases::manifestFile(context.releases);
        if (!std::filesystem::is_regular_file(file))
            throw ServiceFailure(404, "尚未发布版本");
        sendFile(file, "application/json", response);
    });
    router.download(
        releases::packagePattern, [&context](const httplib::Request &request, httplib::Response &response) {
            const std::string version = request.matches[1].str();
            const std::string name = request.matches[2].str();
            // Names that publishing refuses were never published; the disk is not asked about them.
            if (!releases::isVersion(version) || !releases::isPackageName(name))
                throw ServiceFailure(404, noPackage);
            const std::filesystem::path file = releases::packageFile(context.releases, version, name);
            if (!std::filesystem::is_regular_file(file))
                throw ServiceFailure(404, noPackage);
            sendFile(file, "application/octet-stream", response);
        });
}
