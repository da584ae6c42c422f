/*
 * Stores a colour list as a signature string followed by the list's own stream, either on an open
 * stream or by file name; the file functions wrap the stream functions and turn their outcome into
 * a result code.
 */
#include "correction/CollectionFile.h"

bool ReadCollection(TStream& stream, TRefColorList& list) {
  std::string signature;
  // The signature is checked before the list is touched, so a mismatch leaves the list unchanged
  // at this level.
  if (!ReadStreamString(stream, signature) || signature != CollectionSignature) return false;
  return list.LoadFromStream(stream);
}

bool WriteCollection(TStream& stream, const TRefColorList& list) {
  return WriteStreamString(stream, CollectionSignature) && list.SaveToStream(stream);
}

TCollectionReadResult ReadCollectionFile(const std::string& fileName, TRefColorList& list) {
  auto file = TFileStream::OpenRead(fileName);
  if (!file) return TCollectionReadResult::NotFound;
  if (!ReadCollection(*file, list)) {
    list.Clear();
    return TCollectionReadResult::ReadError;
  }
  return TCollectionReadResult::Loaded;
}

TCollectionWriteResult WriteCollectionFile(const std::string& fileName, const TRefColorList& list) {
  auto file = TFileStream::Create(fileName);
  if (!file) return TCollectionWriteResult::NotCreated;
  // A partial file is dropped, never renamed over the previous one.
  if (!WriteCollection(*file, list) || !file->Commit()) return TCollectionWriteResult::WriteError;
  return TCollectionWriteResult::Saved;
}
