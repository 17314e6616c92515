// One model discovery per process, for compare_discovery.sh.
// Usage: discover_once [--swarm] DIR   (prints the model names, one a line, and on standard error
// "walk_us N": the microseconds the discovery itself took, walk and sort, without process start)

#include "settings/model_discovery.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool swarm = argc == 3 && std::strcmp(argv[1], "--swarm") == 0;
    if (argc != 2 && !swarm) {
        std::fprintf(stderr, "usage: discover_once [--swarm] DIR\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[argc - 1]);
    const auto start = std::chrono::steady_clock::now();
    const QStringList names =
        swarm ? get_swarm_models_from_path(folder) : get_ollama_models_from_path(folder);
    const auto took = std::chrono::steady_clock::now() - start;

    for (const QString& name : names) {
        const QByteArray line = name.toUtf8();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
    }
    std::fprintf(stderr, "walk_us %lld\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    return 0;
}
