<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BatchFiles</name>
    <message>
        <source>链接循环</source>
        <translation>Symbolic link loop</translation>
    </message>
    <message>
        <source>链接指向的文件不存在</source>
        <translation>The link points to a file that does not exist</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>文件名不是 UTF-8 编码, 无法打开</source>
        <translation>The file name is not UTF-8 encoded and cannot be opened</translation>
    </message>
    <message>
        <source>无法读取文件列表: %1</source>
        <translation>Cannot read the file list: %1</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>The file does not exist</translation>
    </message>
    <message>
        <source>不是可处理的图像类型</source>
        <translation>Not an image type that can be processed</translation>
    </message>
</context>
<context>
    <name>BatchOutput</name>
    <message>
        <source>重名, 另取了文件名</source>
        <translation>Name already taken, saved under another name</translation>
    </message>
    <message>
        <source>无法写入报告文件 &quot;%1&quot;: %2.</source>
        <translation>Cannot write the report file &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>无法写入 &quot;%1&quot;: %2.</source>
        <translation>Cannot write &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>压缩文件不能替换需处理的图像文件 &quot;%1&quot;.</source>
        <translation>The archive cannot replace the image file to be processed &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>无法写入压缩文件 &quot;%1&quot;: %2.</source>
        <translation>Cannot write the archive &quot;%1&quot;: %2.</translation>
    </message>
    <message>
        <source>无法写入压缩文件 &quot;%1&quot;.</source>
        <translation>Cannot write the archive &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>zlib 错误 %1</source>
        <translation>zlib error %1</translation>
    </message>
    <message>
        <source>无法开始压缩: %1.</source>
        <translation>Cannot start compressing: %1.</translation>
    </message>
    <message>
        <source>压缩数据失败: %1.</source>
        <translation>Compressing the data failed: %1.</translation>
    </message>
</context>
<context>
    <name>BatchPicture</name>
    <message>
        <source>文字标签 %1</source>
        <translation>text label %1</translation>
    </message>
    <message>
        <source>图像标签 %1</source>
        <translation>image label %1</translation>
    </message>
    <message>
        <source>有标签超出图片范围 (%1), 未写出.</source>
        <translation>Labels extend beyond the picture (%1); not written.</translation>
    </message>
    <message>
        <source>有标签超出图片范围 (%1).</source>
        <translation>Labels extend beyond the picture (%1).</translation>
    </message>
    <message>
        <source>有标签超出图像边界</source>
        <translation>Labels extend beyond the image edges</translation>
    </message>
    <message>
        <source>平铺的标签覆盖整张图片</source>
        <translation>A tiled label covers the whole picture</translation>
    </message>
    <message>
        <source>需要先将原图转为灰度</source>
        <translation>The original must first be turned to grayscale</translation>
    </message>
    <message>
        <source>需要删除元数据</source>
        <translation>Metadata must be removed</translation>
    </message>
    <message>
        <source>原图数据不完整</source>
        <translation>The original image data is incomplete</translation>
    </message>
    <message>
        <source>图像过大,无法处理. 宽: %1 高: %2</source>
        <translation>The image is too large to process. Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>自定义大小过大,无法处理. 宽: %1 高: %2</source>
        <translation>The custom size is too large to process. Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>无法编码图像.</source>
        <translation>Cannot encode the image.</translation>
    </message>
    <message>
        <source>无法打开文件: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法读取文件: %1</source>
        <translation>Cannot read the file: %1</translation>
    </message>
    <message>
        <source>不是可识别的图像文件.</source>
        <translation>Not a recognized image file.</translation>
    </message>
    <message>
        <source>图像数据提前结束, 文件已损坏.</source>
        <translation>The image data ends early; the file is damaged.</translation>
    </message>
    <message>
        <source>内存不足,无法处理图像.</source>
        <translation>Not enough memory to process the image.</translation>
    </message>
</context>
<context>
    <name>BatchSummary</name>
    <message>
        <source>批量处理已完成.</source>
        <translation>Batch processing finished.</translation>
    </message>
    <message>
        <source>已停止处理.</source>
        <translation>Processing was stopped.</translation>
    </message>
    <message>
        <source>共找到 %1 个图像文件, 已写入 %2 个.</source>
        <translation>Image files found: %1, written: %2.</translation>
    </message>
    <message>
        <source>其中 %1 个因重名另取了文件名.</source>
        <translation>Saved under another name because the name was taken: %1.</translation>
    </message>
    <message>
        <source>%1 个不是可识别的图像, 已跳过.</source>
        <translation>Not recognized as images, skipped: %1.</translation>
    </message>
    <message>
        <source>%1 个图像数据不完整, 仍已输出.</source>
        <translation>Incomplete image data, written anyway: %1.</translation>
    </message>
    <message>
        <source>%1 个图像数据不完整, 未输出.</source>
        <translation>Incomplete image data, not written: %1.</translation>
    </message>
    <message>
        <source>%1 个图像上有标签超出图片范围.</source>
        <translation>Images with labels beyond the picture: %1.</translation>
    </message>
    <message>
        <source>%1 个读取或写入失败.</source>
        <translation>Failed to read or write: %1.</translation>
    </message>
    <message>
        <source>%1 个未处理.</source>
        <translation>Not processed: %1.</translation>
    </message>
    <message>
        <source>未替换已有的压缩文件, 本次结果保存为 &quot;%1&quot;.</source>
        <translation>The existing archive was not replaced; the results of this run were saved as &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>不是可识别的图像, 已跳过:</source>
        <translation>Not recognized as images, skipped:</translation>
    </message>
    <message>
        <source>图像过大, 已跳过:</source>
        <translation>Too large, skipped:</translation>
    </message>
    <message>
        <source>图像数据不完整, 仍已输出:</source>
        <translation>Incomplete image data, written anyway:</translation>
    </message>
    <message>
        <source>图像数据不完整, 未输出:</source>
        <translation>Incomplete image data, not written:</translation>
    </message>
    <message>
        <source>读取或写入失败:</source>
        <translation>Failed to read or write:</translation>
    </message>
    <message>
        <source>有标签超出图片范围:</source>
        <translation>Labels extend beyond the picture:</translation>
    </message>
    <message>
        <source>未能无损保留, 已按常规方式处理:</source>
        <translation>Could not be kept lossless, processed the usual way:</translation>
    </message>
    <message>
        <source>%1 个图像过大, 无法处理, 已跳过.</source>
        <translation>Too large to process, skipped: %1.</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchDrawImageForm</name>
    <message>
        <source>批量处理</source>
        <translation>Batch Processing</translation>
    </message>
    <message>
        <source>图像文件夹: </source>
        <translation>Image folder: </translation>
    </message>
    <message>
        <source>输出路径: </source>
        <translation>Output path: </translation>
    </message>
    <message>
        <source>包括子文件夹</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>保存到文件夹</source>
        <translation>Save to folder</translation>
    </message>
    <message>
        <source>保存到ZIP</source>
        <translation>Save to ZIP</translation>
    </message>
    <message>
        <source>Zip包括文件夹</source>
        <translation>Folders in ZIP</translation>
    </message>
    <message>
        <source>使用标签布局文件</source>
        <translation>Use label layout file</translation>
    </message>
    <message>
        <source>不选时使用工作区中的标签</source>
        <translation>When unchecked, the labels of the workspace are used</translation>
    </message>
    <message>
        <source>底图选项</source>
        <translation>Base Image Options</translation>
    </message>
    <message>
        <source>原图大小</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>自定义大小</source>
        <translation>Custom size</translation>
    </message>
    <message>
        <source>等比缩放到宽长以内</source>
        <translation>Fit within width and height</translation>
    </message>
    <message>
        <source>等比缩放到长边</source>
        <translation>Scale to long side</translation>
    </message>
    <message>
        <source>允许放大</source>
        <translation>Allow enlarging</translation>
    </message>
    <message>
        <source>小于目标大小的图像也放大; 否则保持原大小</source>
        <translation>Images smaller than the target size are enlarged too; otherwise they keep their size</translation>
    </message>
    <message>
        <source>宽: </source>
        <translation>Width: </translation>
    </message>
    <message>
        <source>长: </source>
        <translation>Height: </translation>
    </message>
    <message>
        <source>长边: </source>
        <translation>Long side: </translation>
    </message>
    <message>
        <source>透明度: </source>
        <translation>Opacity: </translation>
    </message>
    <message>
        <source>灰度</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>底图灰度</source>
        <translation>Gray base image</translation>
    </message>
    <message>
        <source>成品图灰度</source>
        <translation>Gray result</translation>
    </message>
    <message>
        <source>照片选项</source>
        <translation>Photo Options</translation>
    </message>
    <message>
        <source>按拍摄方向摆正图像</source>
        <translation>Turn images upright as shot</translation>
    </message>
    <message>
        <source>按照片 EXIF 中记录的方向旋转, 与看图软件显示的一致</source>
        <translation>Rotates by the orientation recorded in the photo&apos;s EXIF data, as image viewers show it</translation>
    </message>
    <message>
        <source>与原图相同</source>
        <translation>Same as original</translation>
    </message>
    <message>
        <source>JPEG 和 WebP 的质量 (1-100); WebP 为 100 时无损</source>
        <translation>Quality of JPEG and WebP (1-100); WebP at 100 is lossless</translation>
    </message>
    <message>
        <source>全部保留</source>
        <translation>Keep all</translation>
    </message>
    <message>
        <source>去除位置信息 (GPS)</source>
        <translation>Remove location (GPS)</translation>
    </message>
    <message>
        <source>全部去除</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>拍摄信息, 版权, 作者等; 颜色配置文件总是保留</source>
        <translation>Shooting information, copyright, author and so on; the color profile is always kept</translation>
    </message>
    <message>
        <source>处理所有支持的格式</source>
        <translation>Process all supported formats</translation>
    </message>
    <message>
        <source>除 .jpg, .png, .bmp 外, 也处理 .jpeg, .jpe, .webp, .tif, .tiff, .heic 和 .heif 文件</source>
        <translation>Besides .jpg, .png and .bmp, also process .jpeg, .jpe, .webp, .tif, .tiff, .heic and .heif files</translation>
    </message>
    <message>
        <source>JPEG 质量: </source>
        <translation>JPEG quality: </translation>
    </message>
    <message>
        <source>元数据: </source>
        <translation>Metadata: </translation>
    </message>
    <message>
        <source>JPEG 无损保留标签以外的部分</source>
        <translation>Keep JPEG lossless outside the labels</translation>
    </message>
    <message>
        <source>JPEG 原图输出为 JPEG 时, 只重新编码标签所在的小块, 其余部分与原图完全相同; 缩放, 灰度, 去除元数据或平铺标签时按常规方式处理</source>
        <translation>When a JPEG original is saved as JPEG, only the small blocks under the labels are encoded again and the rest stays identical to the original; resizing, grayscale, removing metadata or tiled labels are processed the usual way</translation>
    </message>
    <message>
        <source>图像类型: </source>
        <translation>Image type: </translation>
    </message>
    <message>
        <source>损坏的图片也输出</source>
        <translation>Write damaged pictures too</translation>
    </message>
    <message>
        <source>数据不完整的图片也照常输出, 缺失的部分为灰色</source>
        <translation>Pictures with incomplete data are written as usual; the missing part is gray</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>执行前查看每个图像加上标签后的样子</source>
        <translation>See how each image looks with the labels before running</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>保存报告</source>
        <translation>Save Report</translation>
    </message>
    <message>
        <source>无法保存报告.</source>
        <translation>Cannot save the report.</translation>
    </message>
    <message>
        <source>( 标签布局文件 )</source>
        <translation>( Label Layout Files )</translation>
    </message>
    <message>
        <source>透明度: %1</source>
        <translation>Opacity: %1</translation>
    </message>
    <message>
        <source>未确定需处理的图像文件夹.</source>
        <translation>No image folder to process has been chosen.</translation>
    </message>
    <message>
        <source>未选择保存的文件夹.</source>
        <translation>No folder to save to has been chosen.</translation>
    </message>
    <message>
        <source>保存到的压缩文件路径不正确.</source>
        <translation>The path of the archive to save to is not valid.</translation>
    </message>
    <message>
        <source>未选择标签布局文件.</source>
        <translation>No label layout file has been chosen.</translation>
    </message>
    <message>
        <source>无法使用标签布局文件: %1</source>
        <translation>Cannot use the label layout file: %1</translation>
    </message>
    <message>
        <source>图像库中没有编号 %1 的图像, 该图像标签不会画出.</source>
        <translation>The image library has no image numbered %1; those image labels will not be drawn.</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchPathBar</name>
    <message>
        <source>需处理</source>
        <translation>To process</translation>
    </message>
    <message>
        <source>已处理</source>
        <translation>Processed</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchPreview</name>
    <message>
        <source>有标签超出图片范围: %1</source>
        <translation>Labels extend beyond the picture: %1</translation>
    </message>
</context>
<context>
    <name>moyin::TBatchPreviewDialog</name>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>共 %1 个图像, 已显示 %2 个.</source>
        <translation>Images: %1, shown: %2.</translation>
    </message>
    <message>
        <source>其中 %1 个有标签超出图片范围 (红框标出).</source>
        <translation>With labels beyond the picture (framed in red): %1.</translation>
    </message>
    <message>
        <source>双击查看原大小.</source>
        <translation>Double-click to view at full size.</translation>
    </message>
</context>
</TS>
