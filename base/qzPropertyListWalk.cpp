/*
 * Builds and navigates the tree of property lists for an object. Setting an instance or root
 * rebuilds the list: the class's cached index order is walked, each index becomes a property, the
 * filter picks those that stay, and a sort finishes. Sub-lists hang from properties, and the chain
 * of owners leads back to the top list, which decides text format and sort order for the whole
 * tree.
 */
#include "base/qzPropertyList.h"

#include <QMetaProperty>
#include <QMutex>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Sorted property indexes per class: the walk is done once per class, not per object.
const std::vector<int>& sortedPropertyIndexes(const QMetaObject* mo)
{
    static QMutex mutex;
    // Node-based, so references stay valid while other classes are added.
    static std::unordered_map<const QMetaObject*, std::vector<int>> cache;
    // The lock covers lookup and insertion; the returned reference is used after it is released,
    // which works because entries are never changed or erased.
    QMutexLocker lock(&mutex);
    auto it = cache.find(mo);
    if (it != cache.end())
        return it->second;
    std::vector<int> idx;
    // Starting past QObject's own properties keeps objectName out of the list.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        idx.push_back(i);
    std::sort(idx.begin(), idx.end(),
        [mo](int a, int b) { return std::strcmp(mo->property(a).name(), mo->property(b).name()) < 0; });
    return cache.emplace(mo, std::move(idx)).first->second;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TqzPropertyList

TqzPropertyList::TqzPropertyList(TqzProperty* owner)
    : m_owner(owner)
{
}

TqzPropertyList::~TqzPropertyList() = default;

void TqzPropertyList::SetInstance(QObject* instance)
{
    // Setting the same object again does not refresh the list; call Update for that.
    if (instance == m_instance)
        return;
    m_instance = instance;
    Update();
}

void TqzPropertyList::SetRoot(QObject* root)
{
    if (root == m_root)
        return;
    m_root = root;
    // Properties receive the root when they are created, so a new root means recreating them.
    Update();
}

bool TqzPropertyList::IsoFormat() const
{
    const TqzPropertyList* top = this;
    while (top->OwnerList())
        top = top->OwnerList();
    // Only the top list's flag counts; one set on a sub-list is not consulted.
    return top->m_isoFormat;
}

void TqzPropertyList::Update()
{
    // Destroys the old properties, so pointers obtained from this list earlier dangle after any
    // update.
    m_properties.clear();
    if (!m_instance)
        return;
    const QMetaObject* mo = m_instance->metaObject();
    for (const int i : sortedPropertyIndexes(mo)) {
        std::unique_ptr<TqzProperty> p = CreateProperty(i);
        // CreateProperty may return null to leave a property out.
        if (p && Filter(*p))
            m_properties.push_back(std::move(p));
    }
    // The names are already in ordinal order; a descendant with its own order sorts again.
    const TqzPropertyList* top = this;
    // The top list's Compare also orders sub-lists, so one override there is enough.
    while (top->OwnerList())
        top = top->OwnerList();
    std::stable_sort(m_properties.begin(), m_properties.end(),
        [top](const auto& a, const auto& b) { return top->Compare(*a, *b) < 0; });
}

TqzProperty* TqzPropertyList::Properties(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_properties[size_t(index)].get();
}

int TqzPropertyList::IndexOf(const TqzProperty* item) const
{
    for (size_t i = 0; i < m_properties.size(); ++i)
        if (m_properties[i].get() == item)
            return int(i);
    return -1;
}

int TqzPropertyList::IndexOfName(const QString& name) const
{
    for (size_t i = 0; i < m_properties.size(); ++i)
        if (m_properties[i]->Name() == name)
            return int(i);
    return -1;
}

TqzProperty* TqzPropertyList::FindProperty(const QString& name) const
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // For "A.B.C" this finds "A" and the sub-list then searches for "B.C". An unknown name gives
    // index -1, which Properties turns into null.
    TqzProperty* p = Properties(IndexOfName(dot < 0 ? name : name.left(dot)));
    if (!p || dot < 0)
        return p;
    return p->Properties() ? p->Properties()->FindProperty(name.mid(dot + 1)) : nullptr;
}

int TqzPropertyList::Compare(const TqzProperty& p1, const TqzProperty& p2) const
{
    return QString::compare(p1.Name(), p2.Name(), Qt::CaseSensitive);
}

bool TqzPropertyList::Filter(const TqzProperty&) const
{
    return true;
}

std::unique_ptr<TqzProperty> TqzPropertyList::CreateProperty(int propertyIndex)
{
    return std::make_unique<TqzProperty>(this, m_root, m_instance, propertyIndex);
}

TqzPropertyList* TqzPropertyList::OwnerList() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

int TqzPropertyList::Level() const
{
    // The top list has level 0, and each owning list above adds one.
    int n = 0;
    for (const TqzPropertyList* l = OwnerList(); l; l = l->OwnerList())
        ++n;
    return n;
}
