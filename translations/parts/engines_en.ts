<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Cli</name>
    <message>
        <source>注意: --opacity 只在 --gray after 时起作用</source>
        <translation>Note: --opacity only takes effect with --gray after</translation>
    </message>
    <message>
        <source>未确定需处理的图像文件夹. (%1)</source>
        <translation>The image folder to process was not found. (%1)</translation>
    </message>
    <message>
        <source>保存到的压缩文件路径不正确. (%1)</source>
        <translation>The path of the archive to save to is not valid. (%1)</translation>
    </message>
    <message>
        <source>无法创建保存的文件夹 &quot;%1&quot;.</source>
        <translation>Cannot create the output folder &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>已处理 %1 个图像文件, 写入 %2 个</source>
        <translation>Image files processed: %1, written: %2</translation>
    </message>
    <message>
        <source>已停止监视: 共处理 %1 个图像文件, 写入 %2 个.</source>
        <translation>Stopped watching: image files processed in all: %1, written: %2.</translation>
    </message>
    <message>
        <source>警告: %1: %2</source>
        <translation>Warning: %1: %2</translation>
    </message>
    <message>
        <source>未能无损保留, 已按常规方式处理: %1</source>
        <translation>Could not keep the original losslessly, processed the usual way: %1</translation>
    </message>
    <message>
        <source>已处理 %1/%2 个图像文件, 写入 %3 个 -&gt; %4</source>
        <translation>Image files processed: %1/%2, written: %3 -&gt; %4</translation>
    </message>
    <message>
        <source>已有的压缩文件 &quot;%1&quot; 保持不变, 本次的结果写入 &quot;%2&quot;.</source>
        <translation>The existing archive &quot;%1&quot; was left unchanged; the results of this run were written to &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1 个图像已损坏 (数据提前结束), 仍已写出:</source>
        <translation>Damaged images (data ends early), written anyway (%1):</translation>
    </message>
    <message>
        <source>%1 个图像已损坏 (数据提前结束), 未写入 (加 --allow-damaged 仍可写出):</source>
        <translation>Damaged images (data ends early), not written (%1; add --allow-damaged to write them anyway):</translation>
    </message>
    <message>
        <source>已停止.</source>
        <translation>Stopped.</translation>
    </message>
    <message>
        <source>无法读取文件 &quot;%1&quot;: %2</source>
        <translation>Cannot read file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是普通文件 (只能读取普通文件或指向普通文件的链接).</source>
        <translation>&quot;%1&quot; is not a regular file (only regular files or links to regular files can be read).</translation>
    </message>
    <message>
        <source>图像库文件不存在: %1</source>
        <translation>The image library file does not exist: %1</translation>
    </message>
    <message>
        <source>无法打开图像库 &quot;%1&quot;: %2</source>
        <translation>Cannot open the image library &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>警告: 图像库中没有编号 %1 的图像, 该图像标签不会画出</source>
        <translation>Warning: the image library has no image with ID %1; that image label will not be drawn</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是可读取的 PNG 图像, 未添加.</source>
        <translation>&quot;%1&quot; is not a readable PNG image; it was not added.</translation>
    </message>
    <message>
        <source>无法编码图像 &quot;%1&quot;: %2</source>
        <translation>Cannot encode the image &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>图像库中没有编号为 %1 的图像.</source>
        <translation>The image library has no image with ID %1.</translation>
    </message>
    <message>
        <source>无法删除编号为 %1 的图像.</source>
        <translation>Cannot delete the image with ID %1.</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1 (%2)</source>
        <translation>Cannot save the image file: %1 (%2)</translation>
    </message>
    <message>
        <source>图像库 &quot;%1&quot; 出错: %2</source>
        <translation>Error in the image library &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source> (另一个程序正在写入图像库, 等待 10 秒后仍未结束, 请稍后再试.)</source>
        <translation> (Another program is writing to the image library and had not finished after 10 seconds. Please try again later.)</translation>
    </message>
    <message>
        <source>文字标签 %1</source>
        <translation>text label %1</translation>
    </message>
    <message>
        <source>图像标签 %1</source>
        <translation>image label %1</translation>
    </message>
    <message>
        <source>需要删除元数据</source>
        <translation>metadata must be removed</translation>
    </message>
    <message>
        <source>原图数据不完整</source>
        <translation>the original picture is incomplete</translation>
    </message>
    <message>
        <source>输出文件 &quot;%1&quot; 就是输入的图片 &quot;%2&quot;, 不能覆盖. 请另选输出文件名.</source>
        <translation>The output file &quot;%1&quot; is the input picture &quot;%2&quot; and cannot be overwritten. Please choose another output file name.</translation>
    </message>
    <message>
        <source>图片文件 &quot;%1&quot; 已损坏: 数据提前结束, 未处理. (加 --allow-damaged 仍可写出)</source>
        <translation>The picture file &quot;%1&quot; is damaged: its data ends early; not processed. (Add --allow-damaged to write it anyway.)</translation>
    </message>
    <message>
        <source>无法解码图片文件 &quot;%1&quot; (支持 JPEG, PNG, BMP, WebP, TIFF, HEIC)</source>
        <translation>Cannot decode the picture file &quot;%1&quot; (supported: JPEG, PNG, BMP, WebP, TIFF, HEIC)</translation>
    </message>
    <message>
        <source>图片 &quot;%1&quot; 上有标签超出图片范围 (%2), 按 --clip skip 未写出.</source>
        <translation>Labels extend beyond the picture &quot;%1&quot; (%2); not written, as --clip skip asks.</translation>
    </message>
    <message>
        <source>警告: 图片 &quot;%1&quot; 上有标签超出图片范围 (%2)</source>
        <translation>Warning: labels extend beyond the picture &quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1</source>
        <translation>Cannot save the image file: %1</translation>
    </message>
    <message>
        <source>未能无损保留, 已按常规方式处理: %1: %2</source>
        <translation>Could not keep the original losslessly, processed the usual way: %1: %2</translation>
    </message>
    <message>
        <source>无法编码图像: %1</source>
        <translation>Cannot encode the image: %1</translation>
    </message>
</context>
<context>
    <name>FileErrors</name>
    <message>
        <source>磁盘空间不足</source>
        <translation>not enough disk space</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>no write permission</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>the file system is read-only</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>输出路径不是文件夹</source>
        <translation>the output path is not a folder</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>设备读写错误</source>
        <translation>device input/output error</translation>
    </message>
</context>
<context>
    <name>HeifReader</name>
    <message>
        <source>HEIF 图片无法解码：%1</source>
        <translation>Cannot decode the HEIF picture: %1</translation>
    </message>
    <message>
        <source>HEIF 图片尺寸超出限制：%1×%2</source>
        <translation>The HEIF picture is larger than allowed: %1×%2</translation>
    </message>
    <message>
        <source>HEIF 图片无法解码：没有像素数据</source>
        <translation>Cannot decode the HEIF picture: no pixel data</translation>
    </message>
    <message>
        <source>HEIF 图片无法解码：内存不足</source>
        <translation>Cannot decode the HEIF picture: out of memory</translation>
    </message>
</context>
<context>
    <name>ImageError</name>
    <message>
        <source>内存不足,无法处理图像.</source>
        <translation>Not enough memory to process the image.</translation>
    </message>
    <message>
        <source>无法读取图像.</source>
        <translation>Cannot read the image.</translation>
    </message>
    <message>
        <source>无法编码图像.</source>
        <translation>Cannot encode the image.</translation>
    </message>
    <message>
        <source>无法保存图像文件: %1 (%2)</source>
        <translation>Cannot save the image file: %1 (%2)</translation>
    </message>
    <message>
        <source>图像过大,无法处理. 宽: %1 高: %2</source>
        <translation>The image is too large to process. Width: %1 Height: %2</translation>
    </message>
    <message>
        <source>无法打开文件: %1</source>
        <translation>Cannot open the file: %1</translation>
    </message>
    <message>
        <source>无法读取文件: %1</source>
        <translation>Cannot read the file: %1</translation>
    </message>
</context>
<context>
    <name>LosslessJpeg</name>
    <message>
        <source>原图不是 JPEG</source>
        <translation>the original is not a JPEG</translation>
    </message>
    <message>
        <source>原图无法按 JPEG 读取</source>
        <translation>the original cannot be read as a JPEG</translation>
    </message>
    <message>
        <source>原图的颜色模式不支持无损模式</source>
        <translation>the original&apos;s colour mode does not allow lossless mode</translation>
    </message>
    <message>
        <source>需要缩放</source>
        <translation>it must be resized</translation>
    </message>
    <message>
        <source>设置了图片不透明度</source>
        <translation>a picture opacity is set</translation>
    </message>
    <message>
        <source>需要整体转为灰度</source>
        <translation>the whole picture must turn gray</translation>
    </message>
    <message>
        <source>拍摄方向无法无损保留</source>
        <translation>the camera orientation cannot be kept losslessly</translation>
    </message>
    <message>
        <source>合成图与原图尺寸不符</source>
        <translation>the composed picture does not match the size of the original</translation>
    </message>
    <message>
        <source>JPEG 编码失败</source>
        <translation>JPEG encoding failed</translation>
    </message>
</context>
<context>
    <name>PictureMetadata</name>
    <message>
        <source>元数据有误，无法读取的部分已丢弃：%1</source>
        <translation>The metadata has errors; the unreadable part was dropped: %1</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <extracomment>What was lost, then the metadata library&apos;s own reason (in English).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>元数据无法读取，已丢弃</source>
        <translation>The metadata cannot be read and was dropped</translation>
    </message>
    <message>
        <source>EXIF 元数据无法读取，已丢弃</source>
        <translation>The EXIF metadata cannot be read and was dropped</translation>
    </message>
    <message>
        <source>XMP 元数据无法读取，已丢弃</source>
        <translation>The XMP metadata cannot be read and was dropped</translation>
    </message>
    <message>
        <source>此格式不能保存 IPTC 元数据，已丢弃</source>
        <translation>This format cannot hold IPTC metadata; it was dropped</translation>
    </message>
    <message>
        <source>元数据无法写入，图片已不带元数据保存</source>
        <translation>The metadata cannot be written; the picture was saved without metadata</translation>
    </message>
</context>
</TS>
