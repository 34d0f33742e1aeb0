/*
 * Keeps one set of GL buffers per mesh object and refills it when the mesh changes. get finds the
 * entry by address and calls upload when it is new, out of date or taken over by another mesh;
 * upload interleaves the mesh into scratch arrays and sends them to the entry's buffers. sweep
 * frees entries whose mesh is gone and recycles their ids. Pointers from get lead into the map, so
 * they last until a sweep erases their entry.
 */
#include "engine/render/MeshCache.h"

#include <cstddef>

namespace bv {

namespace {

// Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The clamp keeps the result within a
// byte.
uint8_t toByte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }

}  // namespace

MeshCache::~MeshCache() {
  for (auto& [k, e] : entries_) release(e);
}

void MeshCache::release(Entry& e) {
  if (e.vao) glDeleteVertexArrays(1, &e.vao);
  if (e.vbo) glDeleteBuffers(1, &e.vbo);
  if (e.ibo) glDeleteBuffers(1, &e.ibo);
  // A zero vao also tells upload to create the objects anew.
  e.vao = e.vbo = e.ibo = 0;
  // A new vertex array has no per-instance attributes yet, so the renderer must point them again.
  e.instancesFrom = 0;
}

const MeshCache::Entry* MeshCache::get(const std::shared_ptr<Mesh>& m) {
  if (!m) return nullptr;
  auto it = entries_.find(m.get());
  if (it != entries_.end()) {
    Entry& e = it->second;
    if (e.owner.expired()) {
      // Another mesh now lives at a freed mesh's address.
      e.owner = m;
      // The id and GL objects carry over; upload replaces the contents, version and bounds.
      upload(e, *m);
    } else if (e.version != m->version()) {
      upload(e, *m);
    }
    return &e;
  }
  // References into an unordered_map survive rehashing, so adding entries does not disturb
  // pointers handed out earlier.
  Entry& e = entries_[m.get()];
  e.owner = m;
  // Reusing swept ids keeps them small enough for their 26 bits in the renderer's sort key.
  if (!freeIds_.empty()) {
    e.id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    e.id = nextId_++;
  }
  upload(e, *m);
  return &e;
}

void MeshCache::upload(Entry& e, const Mesh& m) {
  ++uploads_;
  e.version = m.version();
  e.bounds = m.bounds();
  const auto& v = m.vertices();
  const auto& tris = m.triangles();
  const auto& cols = m.colors();
  const auto& ns = m.normals();

  // One non-zero normal is enough to take the mesh's own; a count that differs from the vertices
  // rules them out.
  bool haveNormals = ns.size() == v.size() && !ns.empty();
  if (haveNormals) {
    haveNormals = false;
    for (const Vec3& n : ns)
      if (n.sqrLength() > 0) {
        haveNormals = true;
        break;
      }
  }
  if (!haveNormals) {
    normals_.assign(v.size(), Vec3{});
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
      const auto a = static_cast<size_t>(tris[i]), b = static_cast<size_t>(tris[i + 1]),
                 c = static_cast<size_t>(tris[i + 2]);
      // Summed without normalising, so larger triangles weigh more: areas 3 and 1 at a shared
      // vertex count 6 to 2.
      const Vec3 fn = cross(v[b] - v[a], v[c] - v[a]);  // length = twice the area
      normals_[a] += fn;
      normals_[b] += fn;
      normals_[c] += fn;
    }
    for (Vec3& n : normals_) n = n.normalized();
  }
  const std::vector<Vec3>& nrm = haveNormals ? ns : normals_;

  vtx_.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    Vertex& o = vtx_[i];
    o.pos[0] = v[i].x, o.pos[1] = v[i].y, o.pos[2] = v[i].z;
    o.normal[0] = nrm[i].x, o.normal[1] = nrm[i].y, o.normal[2] = nrm[i].z;
    const Color c = cols.size() == v.size() ? cols[i] : Color{};
    o.rgba[0] = toByte(c.r), o.rgba[1] = toByte(c.g), o.rgba[2] = toByte(c.b), o.rgba[3] = toByte(c.a);
  }

  if (!e.vao) {
    glGenVertexArrays(1, &e.vao);
    glGenBuffers(1, &e.vbo);
    glGenBuffers(1, &e.ibo);
    glBindVertexArray(e.vao);
    glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    // GL_TRUE maps bytes 0 to 255 onto 0.0 to 1.0 in the shader.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, rgba)));
  } else {
    glBindVertexArray(e.vao);
    // The vertex array does not restore the GL_ARRAY_BUFFER binding, which the upload below writes
    // through.
    glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
  }
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vtx_.size() * sizeof(Vertex)), vtx_.data(), GL_STATIC_DRAW);
  // The index buffer is part of the vertex array's state.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(tris.size() * sizeof(int)), tris.data(),
               GL_STATIC_DRAW);
  e.indexCount = static_cast<GLsizei>(tris.size());
  // Unbound so that a later index buffer binding cannot alter this array.
  glBindVertexArray(0);
}

void MeshCache::sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      release(it->second);
      freeIds_.push_back(it->second.id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace bv
