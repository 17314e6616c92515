#pragma once

#include <QString>
#include <QStringList>

// Model discovery: the installed models are the files below a model folder, named by their
// relative paths. Only names are read. Runs on any thread; touches no widget and no setting.

// Ollama model names: every file's relative path with each "\" and "/" turned into ":", so the
// manifest library/modelA/7b under the library folder gives "modelA:7b".
QStringList get_ollama_models_from_path(const QString& folder);

// SwarmUI model names: the relative paths of files ending in ".safetensors" (lower case exactly),
// with each "\" turned into "/".
QStringList get_swarm_models_from_path(const QString& folder);

// Ascending order of Unicode code points (no locale rules; characters beyond U+FFFF after all
// others, unlike a comparison of UTF-16 code units).
bool code_point_less(const QString& a, const QString& b);
