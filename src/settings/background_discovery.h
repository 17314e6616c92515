#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Model discovery on a thread of its own, so that a walk over a large tree (a whole disk, say)
// never holds up the window. The names come back to the UI thread when the walk ends.

enum class ModelKind { ollama, swarm };

// UI thread. Walks `folder` for models of `kind` on a new thread and returns at once. When the
// walk ends, `deliver` runs on the UI thread with the names, unless `context` has been destroyed
// by then: the names are dropped. The walk is abandoned, not waited for, when the process ends.
// A walk that gets no thread hands over no names, as an empty folder does.
void discover_models_in_background(ModelKind kind, const QString& folder, QObject* context,
                                   std::function<void(const QStringList&)> deliver);

// Walks whose names have not yet been handed over (delivered or dropped). Unlike workers_running,
// a walk counts until its names have reached the UI thread.
int model_walks_running();

// Test hook: runs on each walk's thread with its folder just before it walks, so that a test can
// hold a walk there while it works the dialog. An empty function removes it.
void set_model_walk_gate(std::function<void(const QString& folder)> gate);
