#pragma once
// Collection files (".col"): the stream string "MTW0001" followed by the
// stream of the colour list. Example files carry the same layout, so the
// stream functions are separate from the file functions.
#include <string>

#include "correction/RefLists.h"
#include "base/Stream.h"

constexpr const char* CollectionSignature = "MTW0001";

// Replaces the list by what the stream holds. False on a foreign signature,
// a short or corrupt stream; the list may then hold part of the items.
bool ReadCollection(TStream& stream, TRefColorList& list);
bool WriteCollection(TStream& stream, const TRefColorList& list);

enum class TCollectionReadResult { Loaded, NotFound, ReadError };
// NotFound leaves the list as it was; ReadError leaves it empty.
TCollectionReadResult ReadCollectionFile(const std::string& fileName, TRefColorList& list);

enum class TCollectionWriteResult { Saved, NotCreated, WriteError };
// Writes beside the target and renames over it, so a failed save keeps the
// previous file.
TCollectionWriteResult WriteCollectionFile(const std::string& fileName, const TRefColorList& list);
