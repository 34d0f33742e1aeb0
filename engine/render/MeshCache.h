// GPU copies of meshes, one per Mesh object.
//
// A mesh is known by its identity (the shared_ptr's object): every renderer
// that shares a mesh shares one upload. An entry is uploaded again when the
// mesh's version() moves, and dropped by sweep() once the mesh itself is
// gone (a new mesh at a freed address is never mistaken for the old one:
// the entry keeps a weak_ptr). Each entry has its own vertex array with the
// mesh's attributes and index buffer; the scene renderer points the
// per-instance attributes at its instance buffer before each draw.
//
// Vertex layout: position (3 floats), normal (3 floats), colour (4 bytes).
// A mesh without normals (or with all-zero ones) gets area-weighted ones
// computed at upload; one without colours is white.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/render/Mesh.h"

namespace bv {

class MeshCache {
 public:
  struct Entry {
    std::weak_ptr<const Mesh> owner;
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    Bounds bounds;    // the mesh's local bounds at upload
    uint32_t id = 0;  // small number for sort keys, unique among live entries
    GLuint instancesFrom = 0;  // the instance buffer the array's per-instance attributes read (0: none yet)
  };

  MeshCache() = default;
  ~MeshCache();
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;

  // The upload of `m`, made or refreshed as needed; null for a null mesh.
  // An empty mesh gets an entry with indexCount 0.
  const Entry* get(const std::shared_ptr<Mesh>& m);
  // Frees the uploads of meshes that no longer exist.
  void sweep();
  size_t size() const { return entries_.size(); }
  // Uploads done so far (tests check sharing with it).
  uint64_t uploads() const { return uploads_; }

 private:
  void upload(Entry& e, const Mesh& m);
  static void release(Entry& e);

  struct Vertex {
    float pos[3];
    float normal[3];
    uint8_t rgba[4];
  };
  std::unordered_map<const Mesh*, Entry> entries_;
  std::vector<Vertex> vtx_;        // scratch, reused
  std::vector<Vec3> normals_;      // scratch, reused
  std::vector<uint32_t> freeIds_;
  uint32_t nextId_ = 1;
  uint64_t uploads_ = 0;
};

}  // namespace bv
